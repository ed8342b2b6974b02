// CString, the rectangle types and internet address splitting.

#include <gtest/gtest.h>

#include <string>

#include "afxinet.h"
#include "afxwin.h"

namespace {

// "中" and "文" in GBK: the trail byte of 中 (0xD0) is not ASCII, the trail
// byte of "\x81\x40" is '@', and of "\x81\x5C" is '\\'.
const char kAtTrail[] = "\x81\x40";
const char kBackslashTrail[] = "\x81\x5C";

TEST(CStringTest, BuildsComparesAndConcatenates) {
  CString a("abc");
  CString b = a + "def" + 'g';
  EXPECT_STREQ(b, "abcdefg");
  EXPECT_EQ(b.GetLength(), 7);
  EXPECT_TRUE(CString().IsEmpty());
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_EQ(CString('x', 3), "xxx");
  EXPECT_EQ(CString("hello", 3), "hel");
  b += CString("!");
  b += nullptr;
  EXPECT_EQ(b, "abcdefg!");
  EXPECT_TRUE("abc" == a);
  EXPECT_TRUE(a != "abd");
  EXPECT_TRUE(a < "abd");
  EXPECT_TRUE(CString("b") > a);
  EXPECT_EQ(a.Compare("abd"), -1);
  EXPECT_EQ(a.Compare("ab"), 1);
  EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
  EXPECT_LT(CString("ABC").CompareNoCase("abd"), 0);
  // Conversion to const char*: usable wherever the API wants a text.
  const char* p = a;
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(a[1], 'b');
  EXPECT_EQ(a.GetAt(9), '\0');
}

TEST(CStringTest, FormatChecksItsArgumentsAndGrowsAsNeeded) {
  CString s;
  s.Format("%s=%d, %05.1f", "x", 42, 3.14159);
  EXPECT_EQ(s, "x=42, 003.1");
  s.AppendFormat(" [%u]", 7u);
  EXPECT_EQ(s, "x=42, 003.1 [7]");
  const std::string long_text(1000, 'z');
  s.Format("%s!", long_text.c_str());
  EXPECT_EQ(s.GetLength(), 1001);
  s.Format("文件大小:%db/%db", 30, 50);
  EXPECT_EQ(s, "文件大小:30b/50b");
}

TEST(CStringTest, SearchesAndChangesStepOverDoubleByteCharacters) {
  const CString mixed = CString("A") + kAtTrail + "@b" + kBackslashTrail + "\\";
  // The '@' inside the double-byte character is not found; the real one is.
  EXPECT_EQ(mixed.Find('@'), 3);
  EXPECT_EQ(mixed.ReverseFind('\\'), 7);
  EXPECT_EQ(mixed.FindOneOf("@\\"), 3);
  EXPECT_EQ(mixed.Find("@b"), 3);
  CString upper = mixed;
  upper.MakeLower();
  // A trail byte that looks like a capital letter is left alone.
  CString letter_trail = CString("\x81" "A") + "A";
  letter_trail.MakeLower();
  EXPECT_EQ(letter_trail, CString("\x81" "A") + "a");
  CString replaced = mixed;
  EXPECT_EQ(replaced.Replace('@', '#'), 1);
  EXPECT_EQ(replaced, CString("A") + kAtTrail + "#b" + kBackslashTrail + "\\");
  CString removed = mixed;
  EXPECT_EQ(removed.Remove('\\'), 1);
  EXPECT_EQ(removed, CString("A") + kAtTrail + "@b" + kBackslashTrail);
  CString reversed("ab中");
  reversed.MakeReverse();
  EXPECT_EQ(reversed, "中ba");
}

TEST(CStringTest, PartsTrimAndTokens) {
  const CString s("  下载更新文件.....\n ");
  CString t = s;
  t.Trim();
  EXPECT_EQ(t, "下载更新文件.....");
  t.TrimRight('.');
  EXPECT_EQ(t, "下载更新文件");
  EXPECT_EQ(t.Left(4), "下载");
  EXPECT_EQ(t.Right(4), "文件");
  EXPECT_EQ(t.Mid(4, 4), "更新");
  EXPECT_EQ(t.Mid(20), "");
  EXPECT_EQ(t.Left(-1), "");
  CString path("a\\b\\c.zip");
  EXPECT_EQ(path.Mid(path.ReverseFind('\\') + 1), "c.zip");
  CString list("1.0.2.5");
  int pos = 0;
  std::string joined;
  for (CString part = list.Tokenize(".", pos); pos != -1; part = list.Tokenize(".", pos)) joined += part + "|";
  EXPECT_EQ(joined, "1|0|2|5|");
  CString edit("abc");
  EXPECT_EQ(edit.Insert(1, "XY"), 5);
  EXPECT_EQ(edit, "aXYbc");
  EXPECT_EQ(edit.Delete(1, 2), 3);
  EXPECT_EQ(edit, "abc");
  EXPECT_EQ(edit.Replace("b", "中文"), 1);
  EXPECT_EQ(edit, "a中文c");
}

TEST(CStringTest, BufferAccessAsTheApiWritesIt) {
  CString s("old");
  char* buf = s.GetBuffer(16);
  std::snprintf(buf, 17, "%s", "written by api");
  s.ReleaseBuffer();
  EXPECT_EQ(s, "written by api");
  EXPECT_EQ(s.GetLength(), 14);
  char* fixed = s.GetBufferSetLength(3);
  fixed[0] = 'x';
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "xr");
}

TEST(RectTest, GeometryAndSetOperations) {
  CRect r(10, 20, 110, 70);
  EXPECT_EQ(r.Width(), 100);
  EXPECT_EQ(r.Height(), 50);
  EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
  EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
  EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
  EXPECT_FALSE(r.PtInRect(CPoint(110, 20)));
  r.OffsetRect(5, -5);
  EXPECT_EQ(r, CRect(15, 15, 115, 65));
  r.DeflateRect(5, 5);
  EXPECT_EQ(r, CRect(20, 20, 110, 60));
  CRect inter;
  EXPECT_TRUE(inter.IntersectRect(&r, CRect(100, 0, 200, 30)));
  EXPECT_EQ(inter, CRect(100, 20, 110, 30));
  EXPECT_FALSE(inter.IntersectRect(&r, CRect(200, 200, 300, 300)));
  EXPECT_TRUE(inter.IsRectNull());
  CRect uni;
  uni.UnionRect(CRect(0, 0, 1, 1), CRect(5, 5, 6, 6));
  EXPECT_EQ(uni, CRect(0, 0, 6, 6));
  EXPECT_EQ(CPoint(3, 4) - CPoint(1, 1), CSize(2, 3));
  EXPECT_EQ(CPoint(MAKELPARAM(-5, 7)), CPoint(-5, 7));
  CRect moved(0, 0, 40, 30);
  moved.MoveToXY(100, 200);
  EXPECT_EQ(moved, CRect(100, 200, 140, 230));
  RECT plain = moved;
  EXPECT_EQ(plain.right, 140);
}

struct UrlCase {
  const char* url;
  DWORD service;
  const char* server;
  const char* object;
  INTERNET_PORT port;
  const char* user;
  const char* password;
};

TEST(ParseUrlTest, SplitsHttpAndFtpAddressesAndRefusesMalformedOnes) {
  const UrlCase cases[] = {
      {"http://update.example.com/games/update.xml", AFX_INET_SERVICE_HTTP, "update.example.com",
       "/games/update.xml", 80, "", ""},
      {"HTTP://127.0.0.1:8080", AFX_INET_SERVICE_HTTP, "127.0.0.1", "/", 8080, "", ""},
      {"http://host/a/b.exe?x=1", AFX_INET_SERVICE_HTTP, "host", "/a/b.exe?x=1", 80, "", ""},
      {"https://secure.example.com/p.zip", AFX_INET_SERVICE_HTTPS, "secure.example.com", "/p.zip", 443, "", ""},
      {"ftp://user:secret@files.example.com/pub/game/full.exe", AFX_INET_SERVICE_FTP, "files.example.com",
       "/pub/game/full.exe", 21, "user", "secret"},
      {"ftp://anon@127.0.0.1:2121/x", AFX_INET_SERVICE_FTP, "127.0.0.1", "/x", 2121, "anon", ""},
      {"ftp://a:b:c@h/", AFX_INET_SERVICE_FTP, "h", "/", 21, "a", "b:c"},
      {"http://[::1]:81/v", AFX_INET_SERVICE_HTTP, "::1", "/v", 81, "", ""},
      {"http://主机/更新.xml", AFX_INET_SERVICE_HTTP, "主机", "/更新.xml", 80, "", ""},
  };
  const char* const refused[] = {"update.example.com/update.xml",
                                 "gopher://host/x",
                                 "http://",
                                 "http:///path",
                                 "http://user@/path",
                                 "http://host:/x",
                                 "http://host:0/x",
                                 "http://host:65536/x",
                                 "http://host:80a/x",
                                 "http://host name/x",
                                 "http://host/a b",
                                 "http://[::1/x",
                                 ""};
  for (const UrlCase& c : cases) {
    DWORD service = 12345;
    CString server("stale"), object("stale"), user("stale"), password("stale");
    INTERNET_PORT port = 9;
    ASSERT_TRUE(AfxParseURLEx(c.url, service, server, object, port, user, password)) << c.url;
    EXPECT_EQ(service, c.service) << c.url;
    EXPECT_STREQ(server, c.server) << c.url;
    EXPECT_STREQ(object, c.object) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_STREQ(user, c.user) << c.url;
    EXPECT_STREQ(password, c.password) << c.url;
  }
  for (const char* url : refused) {
    DWORD service = 12345;
    CString server("stale"), object("stale"), user("stale"), password("stale");
    INTERNET_PORT port = 9;
    EXPECT_FALSE(AfxParseURLEx(url, service, server, object, port, user, password)) << url;
    EXPECT_EQ(service, static_cast<DWORD>(AFX_INET_SERVICE_UNK)) << url;
    EXPECT_TRUE(server.IsEmpty() && object.IsEmpty() && user.IsEmpty() && password.IsEmpty()) << url;
    EXPECT_EQ(port, 0) << url;
  }
}

TEST(ParseUrlTest, DecodesEscapesOnlyWhenAsked) {
  DWORD service = 0;
  CString server, object, user, password;
  INTERNET_PORT port = 0;
  ASSERT_TRUE(AfxParseURLEx("ftp://a%40b:p%3Aw@h/d%20x", service, server, object, port, user, password));
  EXPECT_EQ(user, "a%40b");
  ASSERT_TRUE(AfxParseURLEx("ftp://a%40b:p%3Aw@h/d%20x", service, server, object, port, user, password, ICU_DECODE));
  EXPECT_EQ(user, "a@b");
  EXPECT_EQ(password, "p:w");
  EXPECT_EQ(object, "/d x");
  ASSERT_TRUE(AfxParseURL("http://h:8000", service, server, object, port));
  EXPECT_EQ(port, 8000);
}

TEST(ParseUrlTest, ObjectPathSplitsIntoFolderAndFileName) {
  DWORD service = 0;
  CString server, object, user, password;
  INTERNET_PORT port = 0;
  ASSERT_TRUE(AfxParseURLEx("ftp://u:p@h/games/poker/inc_1.0.2.6.exe", service, server, object, port, user,
                            password));
  char drive[_MAX_DRIVE], dir[MAX_PATH], name[MAX_PATH], ext[MAX_PATH];
  _splitpath(object, drive, dir, name, ext);
  EXPECT_STREQ(dir, "/games/poker/");
  EXPECT_STREQ(name, "inc_1.0.2.6");
  EXPECT_STREQ(ext, ".exe");
}

}  // namespace
