/*
 * Checks how the site file is parsed, which site becomes current, and what start-up does when the
 * file is of no use. Most tests build a small XML text with the helpers, have the fixture write it
 * as SitInfo.xml, load it, and then look at the error text and at the global SiteConfig,
 * CurrentSite and TestMode. Those globals outlive a single load, so several tests load repeatedly
 * to show that nothing is left over from the file before. The start-up tests go through
 * LoadSiteConfigAtStartup instead, which takes the folder, logs the error and decides between the
 * default site and giving up.
 */
#include <gtest/gtest.h>

#include <string>

#include "../core/test_folder.h"
#include "build_settings.h"
#include "base/log.h"
#include "lobby/shell/site_config.h"

using namespace lobby;

namespace {

// Expected texts are spelled out here, so a changed wording in the loader fails the tests. The
// second one covers more than empty files: malformed XML, over-long names or texts and excessive
// nesting are reported with it too.
const char kErrOpen[] = "无法打开站点配置文件！";
const char kErrNoContent[] = "站点配置文件无内容！";
const char kErrTag[] = "站点配置文件标志错误！";
const char kErrNoCurrent[] = "无法确定当前站点索引位置！";

// Wraps children in one site element. Nothing is escaped, so callers can pass broken markup on
// purpose.
std::string Site(const std::string& children) { return "<SITITEM>" + children + "</SITITEM>"; }
std::string Repeat(const std::string& s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}
// Adds the expected root but no XML declaration, so these cases also show that the declaration is
// optional.
std::string File(const std::string& body) { return "<SITINFO>" + body + "</SITINFO>"; }

// Gives each test its own folder for the site file and the log. SiteConfig itself is not reset
// here; each load has to replace what the previous one left.
class SiteConfigTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    LogResetForTests();
    // The folder is set before the log is opened, so that LOG0.TXT lands where LogText reads it.
    LogSetFolder(m_dir.Win().c_str());
    LogOpen(0, false);
  }
  void TearDown() override { LogResetForTests(); }
  // Loads content written as SitInfo.xml; returns the error text as a string ("" for none).
  std::string Load(const std::string& content)
  {
    m_dir.Write("SitInfo.xml", content);
    const char* err = SiteConfig.Load(Path().c_str());
    // Success becomes an empty string, which cannot be confused with a failure because none of the
    // error texts is empty.
    return err ? err : "";
  }
  std::string Path() const { return m_dir.Win() + "\\SitInfo.xml"; }
  std::string LogText() const { return m_dir.Read("LOG0.TXT"); }

  TestFolder m_dir;
};

// One file with two sites, the second of them current. The Chinese texts must come back exactly as
// written, whatever encoding the declaration names, and the unknown element must not disturb the
// load.
TEST_F(SiteConfigTest, ReadsEveryFieldOfTheCurrentSite)
{
  std::string content =
      "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
      "<SITINFO>\r\n"
      "  <PUBLICNAME>白鹭游戏</PUBLICNAME>\r\n"
      "  <CURSIT>南屿</CURSIT>\r\n"
      "  <ROBOT_SERVERIP>10.0.0.7</ROBOT_SERVERIP>\r\n"
      "  <TESTMODE>1</TESTMODE>\r\n"
      "  <SITITEM><NAME>北岸</NAME><BG_LOGINDLG>a.jpg</BG_LOGINDLG></SITITEM>\r\n"
      "  <SITITEM>\r\n"
      "    <NAME>南屿</NAME>\r\n"
      "    <BG_LOGINDLG>LOGINPACK\\南屿.jpg</BG_LOGINDLG>\r\n"
      "    <MINIPAGEURL>http://elsewhere.example/</MINIPAGEURL>\r\n"
      "    <OFFICEURL>http://elsewhere.example/</OFFICEURL>\r\n"
      "    <REGISTURL>http://reg.example/</REGISTURL>\r\n"
      "    <GETPWDURL>http://pwd.example/</GETPWDURL>\r\n"
      "    <UPDATEACCOUNTINFOURL>http://upd.example/</UPDATEACCOUNTINFOURL>\r\n"
      "    <LOGINURL>http://login.example/</LOGINURL>\r\n"
      "    <BUYURL></BUYURL>\r\n"
      "    <UNKNOWN>x</UNKNOWN>\r\n"
      "  </SITITEM>\r\n"
      "</SITINFO>\r\n";
  EXPECT_EQ(Load(content), "");
  EXPECT_EQ(SiteConfig.m_strPublicName, "白鹭游戏");
  EXPECT_EQ(SiteConfig.m_strRobotServerIp, "10.0.0.7");
  EXPECT_EQ(TestMode, 1);
  ASSERT_EQ(SiteConfig.m_vSites.size(), 2u);
  // The index counts from zero, so 1 is the second site, the one CURSIT names.
  EXPECT_EQ(SiteConfig.m_nCurSite, 1);
  const SiteItem* s = CurrentSite();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->m_strName, "南屿");
  EXPECT_EQ(s->m_strLoginBg, "LOGINPACK\\南屿.jpg");
  // The three built-in addresses replace whatever the file says; the two ignored ones stay empty.
  EXPECT_EQ(s->m_strMiniPageUrl, "http://" HALLGATE_ANNOUNCE_HOST "/login_gonggao/");
  EXPECT_EQ(s->m_strOfficeUrl, "http://" HALLGATE_OFFICIAL_HOST);
  // BUYURL is present but empty in the file and still receives the built-in address: the element's
  // presence counts, not its text.
  EXPECT_EQ(s->m_strBuyUrl, "http://" HALLGATE_OFFICIAL_HOST "/buy/index.html");
  // The file does give this address and the next one; both are read past and not stored.
  EXPECT_EQ(s->m_strRegistUrl, "");
  EXPECT_EQ(s->m_strGetPwdUrl, "");
  EXPECT_EQ(s->m_strUpdateAccountInfoUrl, "http://upd.example/");
  EXPECT_EQ(s->m_strLoginUrl, "http://login.example/");
  // A site without those elements keeps the addresses empty.
  EXPECT_EQ(SiteConfig.m_vSites[0].m_strMiniPageUrl, "");
}

// One row of the table below. A null currentBg means that no site may be current, which also holds
// for files that list sites but match none. Where a site is current, its background text shows
// which one was picked and which value won.
struct LoadCase {
  const char* what;
  std::string content;
  const char* error;        // nullptr: success
  size_t sites;             // accepted SITITEMs
  const char* currentBg;    // BG_LOGINDLG of the current site, when one is selected
};

TEST_F(SiteConfigTest, EdgeCasesOfTheFile)
{
  // These two lengths sit on either side of the limit: 1023 bytes are accepted, 1024 are not. One
  // over-long text rejects the whole file, so even a good site read before it must not remain in
  // the list.
  const std::string longText(1024, 'x');
  const std::string maxText(1023, 'x');
  const std::string bom = "\xEF\xBB\xBF";
  // The rows run in order against the same SiteConfig. The row without a NAME expects 0 sites
  // right after a row that left 1, so a load that did not clear the list would fail there. For
  // nesting, 200 levels must pass and 200000 must be refused; the exact limit in between is not
  // pinned down.
  const LoadCase cases[] = {
      {"element names match in any case", "<sitInfo><cursit>A</cursit><sititem><name>A</name><bg_logindlg>a</bg_logindlg></sititem></sitInfo>",
       nullptr, 1, "a"},
      {"site names compare case-sensitively", File("<CURSIT>abc</CURSIT>" + Site("<NAME>ABC</NAME>")), kErrNoCurrent, 1, nullptr},
      {"a site without NAME is dropped", File("<CURSIT></CURSIT>" + Site("<BG_LOGINDLG>a</BG_LOGINDLG>")), kErrNoCurrent, 0, nullptr},
      {"a site with an empty NAME is dropped", File("<CURSIT></CURSIT>" + Site("<NAME></NAME>") + Site("<NAME/>")), kErrNoCurrent, 0, nullptr},
      {"the first of two equal names is current",
       File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME><BG_LOGINDLG>first</BG_LOGINDLG>") +
            Site("<NAME>S</NAME><BG_LOGINDLG>second</BG_LOGINDLG>")),
       nullptr, 2, "first"},
      {"a later child overwrites an earlier one",
       File("<CURSIT>old</CURSIT><CURSIT>S</CURSIT>" + Site("<NAME>S</NAME><BG_LOGINDLG>1</BG_LOGINDLG><BG_LOGINDLG>2</BG_LOGINDLG>")),
       nullptr, 1, "2"},
      {"a Chinese name selects its site", File("<CURSIT>青枫</CURSIT>" + Site("<NAME>青枫</NAME><BG_LOGINDLG>q</BG_LOGINDLG>")),
       nullptr, 1, "q"},
      {"a leading byte-order mark is skipped", bom + File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME><BG_LOGINDLG>b</BG_LOGINDLG>")),
       nullptr, 1, "b"},
      {"a 1023-byte text is accepted", File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME><BG_LOGINDLG>" + maxText + "</BG_LOGINDLG>")),
       nullptr, 1, maxText.c_str()},
      {"a 1024-byte site text reads as no content",
       File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME>") + Site("<NAME>T</NAME><LOGINURL>" + longText + "</LOGINURL>")),
       kErrNoContent, 0, nullptr},
      {"a 1024-byte top-level text reads as no content", File(Site("<NAME>S</NAME>") + "<CURSIT>" + longText + "</CURSIT>"), kErrNoContent, 0,
       nullptr},
      {"a 1024-byte element name reads as no content", File(Site("<NAME>S</NAME>") + "<" + longText + "/>"), kErrNoContent, 0, nullptr},
      {"malformed XML reads as no content", File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME>")) + "<", kErrNoContent, 0, nullptr},
      {"an unclosed root reads as no content", "<SITINFO><CURSIT>S</CURSIT>" + Site("<NAME>S</NAME>"), kErrNoContent, 0, nullptr},
      {"a bad entity reads as no content", File("<CURSIT>S&#xZZ;</CURSIT>" + Site("<NAME>S</NAME>")), kErrNoContent, 0, nullptr},
      {"elements nested beyond reason read as no content", File(Site("<NAME>S</NAME>") + Repeat("<a>", 200000) + Repeat("</a>", 200000)),
       kErrNoContent, 0, nullptr},
      // Closing tags inside attribute values, comments and CDATA close nothing.
      {"hidden closing tags do not hide the nesting",
       File(Site("<NAME>S</NAME>") + Repeat("<a x='</a>' y=\"</a>\"><!--</a>--><![CDATA[</a>]]>", 200000) + Repeat("</a>", 200000)),
       kErrNoContent, 0, nullptr},
      {"some nesting is fine",
       File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME><BG_LOGINDLG>d</BG_LOGINDLG>") + Repeat("<a>", 200) + Repeat("</a>", 200)),
       nullptr, 1, "d"},
      {"an empty file has no content", "", kErrNoContent, 0, nullptr},
      {"only a declaration has no content", "<?xml version=\"1.0\"?>\n", kErrNoContent, 0, nullptr},
      {"another root is refused", "<SITES>" + Site("<NAME>S</NAME>") + "</SITES>", kErrTag, 0, nullptr},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(c.content), c.error ? c.error : "");
    EXPECT_EQ(SiteConfig.m_vSites.size(), c.sites);
    if (c.currentBg) {
      // A null site ends the test here, because the next line reads through the pointer.
      ASSERT_NE(CurrentSite(), nullptr);
      EXPECT_EQ(CurrentSite()->m_strLoginBg, c.currentBg);
    } else {
      EXPECT_EQ(CurrentSite(), nullptr);
    }
  }
}

// Leading blanks are skipped, reading stops at the first character that is no digit, and text
// without digits gives 0. A number too large for an int is held at the maximum, so 99999999999
// becomes INT32_MAX.
TEST_F(SiteConfigTest, TestModeReadsLikeAtoi)
{
  const std::pair<const char*, int> cases[] = {{"1", 1}, {" 2", 2}, {"3x", 3}, {"abc", 0}, {"", 0}, {"-1", -1}, {"99999999999", INT32_MAX}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // The returned text is not looked at: these files list no site, and TESTMODE has to be read
    // all the same.
    Load(File(std::string("<TESTMODE>") + text + "</TESTMODE>"));
    EXPECT_EQ(TestMode, expected);
  }
  // A file without TESTMODE leaves it at 0.
  Load(File("<TESTMODE>1</TESTMODE>"));
  // The load just before set TestMode to 1, so a 0 now shows that each load resets it.
  Load(File(""));
  EXPECT_EQ(TestMode, 0);
}

// The folder exists and only the file is missing.
TEST_F(SiteConfigTest, MissingFileCannotBeOpened)
{
  const char* err = SiteConfig.Load((m_dir.Win() + "\\NoSuch.xml").c_str());
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, kErrOpen);
}

// In all five cases no usable site results, so start-up returns null, meaning go on, and supplies
// the default site itself.
TEST_F(SiteConfigTest, StartupFallsBackToTheDefaultSiteWhenTheFileGivesNone)
{
  const std::string cases[] = {
      "",                                               // missing file (not written)
      "<SITINFO><CURSIT>x</CURSIT></SITINFO>",           // no site
      "<SITINFO><SITITEM><NAME></NAME></SITITEM></SITINFO>",  // only an unnamed site
      "<SITINFO><SITITEM><NAME>x</NAME>",               // malformed
      "<OTHER/>",                                       // foreign root
  };
  bool first = true;
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    // The first round writes nothing, so its file is really missing. That case must stay first, as
    // later rounds leave a file behind.
    if (!first)
      m_dir.Write("SitInfo.xml", content);
    first = false;
    EXPECT_EQ(LoadSiteConfigAtStartup(m_dir.Win().c_str()), nullptr);
    // Exactly one site in every round: the default replaces the list and does not pile up from
    // round to round.
    ASSERT_EQ(SiteConfig.m_vSites.size(), 1u);
    const SiteItem* s = CurrentSite();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_strName, "青枫游戏");
    EXPECT_EQ(s->m_strLoginBg, "LOGINPACK\\mZXHallGate.jpg");
    EXPECT_EQ(s->m_strMiniPageUrl, BuiltInMiniPageUrl());
    EXPECT_EQ(s->m_strOfficeUrl, BuiltInOfficeUrl());
    EXPECT_EQ(s->m_strBuyUrl, BuiltInBuyUrl());
    // The joined text is empty only if all four addresses are.
    EXPECT_EQ(s->m_strRegistUrl + s->m_strGetPwdUrl + s->m_strUpdateAccountInfoUrl + s->m_strLoginUrl, "");
  }
  // Each error went to the log as a plain line (not a notice).
  std::string log = LogText();
  EXPECT_NE(log.find(kErrOpen), std::string::npos);
  EXPECT_NE(log.find(kErrNoCurrent), std::string::npos);
  EXPECT_NE(log.find(kErrNoContent), std::string::npos);
  EXPECT_NE(log.find(kErrTag), std::string::npos);
  // None of the four texts above contains these words, so a further line about the bad format must
  // have been logged.
  EXPECT_NE(log.find("格式错误"), std::string::npos);
  EXPECT_FALSE(LogNoticePending());
}

// Unlike the fallback cases, a usable site exists here but CURSIT does not match it. The error is
// returned to the caller as well as logged, and the list stays as read.
TEST_F(SiteConfigTest, StartupStopsWhenCursitNamesNoListedSite)
{
  m_dir.Write("SitInfo.xml", File("<CURSIT>nowhere</CURSIT>" + Site("<NAME>S</NAME>")));
  const char* err = LoadSiteConfigAtStartup(m_dir.Win().c_str());
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(err, kErrNoCurrent);
  EXPECT_EQ(SiteConfig.m_vSites.size(), 1u);  // no default site added
  EXPECT_EQ(CurrentSite(), nullptr);
  EXPECT_NE(LogText().find(kErrNoCurrent), std::string::npos);
}

TEST_F(SiteConfigTest, StartupKeepsAGoodFile)
{
  m_dir.Write("SitInfo.xml", File("<CURSIT>S</CURSIT>" + Site("<NAME>S</NAME>")));
  EXPECT_EQ(LoadSiteConfigAtStartup(m_dir.Win().c_str()), nullptr);
  ASSERT_NE(CurrentSite(), nullptr);
  EXPECT_EQ(CurrentSite()->m_strName, "S");
  // The default site must not be added beside the one from the file.
  EXPECT_EQ(SiteConfig.m_vSites.size(), 1u);
}

}  // namespace
