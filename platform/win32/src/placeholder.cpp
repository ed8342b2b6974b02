// Kept so the library has a translation unit before the parts land.
namespace standin::detail {
int win32_placeholder = 0;
}
