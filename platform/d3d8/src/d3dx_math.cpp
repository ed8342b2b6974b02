// D3DX matrix helpers (row vectors: v' = v x M).

#include <cmath>

#include "d3dx8.h"

// Builds the product in a new matrix and leaves both operands unchanged; under the row-vector
// convention the left operand applies first.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& right) const {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, this, &right);
  return out;
}

// Passing this as both output and first input works because D3DXMatrixMultiply finishes the whole
// product before writing it back.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& right) {
  D3DXMatrixMultiply(this, this, &right);
  return *this;
}

// Exact comparison of all 16 elements, with no tolerance, so -0.0 equals 0.0 and any NaN element
// makes the matrices unequal.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != other.m[i][j]) return false;
  return true;
}

extern "C" {

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  if (!out) return nullptr;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = i == j ? 1.0f : 0.0f;
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
  if (!out || !m1 || !m2) return nullptr;
  // The product goes into r first, so out may be the same matrix as m1 or m2; writing straight
  // into out would read elements that were already overwritten.
  float r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                m1->m[i][3] * m2->m[3][j];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = r[i][j];
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  if (!D3DXMatrixIdentity(out)) return nullptr;
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  if (!D3DXMatrixIdentity(out)) return nullptr;
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  if (!D3DXMatrixIdentity(out)) return nullptr;
  // Example: angle pi/2 gives c about 0 and s 1, so the row vector (1, 0, 0, 1) becomes (0, 1, 0,
  // 1) and x turns towards y.
  float c = std::cos(angle), s = std::sin(angle);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  if (!D3DXMatrixIdentity(out)) return nullptr;
  out->_11 = 2.0f / (r - l);
  out->_22 = 2.0f / (t - b);
  out->_33 = 1.0f / (zf - zn);
  // Example: l = 0, r = 640 gives _11 = 2/640 and _41 = 640/-640 = -1, so x = 0 maps to -1 and x =
  // 640 to 1.
  out->_41 = (l + r) / (l - r);
  out->_42 = (t + b) / (b - t);
  out->_43 = zn / (zn - zf);
  return out;
}

}  // extern "C"
