#include <gtest/gtest.h>

#include <string>

#include "../core/test_folder.h"
#include "base/script_reader.h"

namespace {

class ScriptReaderTest : public ::testing::Test {
protected:
  // Writes the text as a file and opens it with a reader of 32 lines of 256 bytes.
  bool Open(const std::string& text, const char* name = "list.ini")
  {
    m_dir.Write(name, text);
    return m_reader.Init(32, 256) && m_reader.Open((m_dir.Win() + "\\" + name).c_str());
  }
  static std::string Value(const char* v) { return v ? v : "<none>"; }

  TestFolder m_dir;
  ScriptReader m_reader;
};

const char kList[] =
    "// picture list\n"
    "COUNT=2\n"
    "\n"
    "PATH=Pic\\Login\n"
    "PIC_ITEM1\n"
    "{\n"
    "FNAME=bg.jpg\n"
    "/FNAME=commented.jpg\n"
    "TYPE=2\tcomment after a tab\n"
    "}\n"
    "PIC_ITEM7\n"
    "junk between the number and the brace\n"
    "{\n"
    "FNAME=button.png\n"
    "FNAME=second.png\n"
    "}\n";

TEST_F(ScriptReaderTest, WalksHeaderAndSectionsInOrder)
{
  ASSERT_TRUE(Open(kList));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("COUNT=")), "2");
  EXPECT_EQ(Value(m_reader.GetHeaderValue("PATH=")), "Pic\\Login");
  EXPECT_EQ(Value(m_reader.GetHeaderValue("FNAME=")), "<none>");  // section lines are not header lines

  int n = -1;
  ASSERT_TRUE(m_reader.FindSection("PIC_ITEM", &n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Value(m_reader.GetSectionValue("FNAME=")), "bg.jpg");
  // The tab ends the line: the value stops there and the comment is a line of its own.
  EXPECT_EQ(Value(m_reader.GetSectionValue("TYPE=")), "2");
  EXPECT_EQ(Value(m_reader.GetSectionValue("comment")), " after a tab");
  EXPECT_EQ(m_reader.SectionLineCount(), 3);

  ASSERT_TRUE(m_reader.FindSection("PIC_ITEM", &n));
  EXPECT_EQ(n, 7);
  EXPECT_EQ(Value(m_reader.GetSectionValue("FNAME=")), "button.png");  // the first line wins
  EXPECT_EQ(Value(m_reader.GetSectionValue("TYPE=")), "<none>");

  // Past the last section it stays false.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(m_reader.FindSection("PIC_ITEM", &n));
  EXPECT_EQ(Value(m_reader.GetSectionValue("FNAME=")), "<none>");
}

TEST_F(ScriptReaderTest, CrLfFileReadsLikeLf)
{
  std::string crlf;
  for (const char* p = kList; *p; ++p) {
    if (*p == '\n')
      crlf += '\r';
    crlf += *p;
  }
  ASSERT_TRUE(Open(crlf));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("PATH=")), "Pic\\Login");
  int n = 0;
  ASSERT_TRUE(m_reader.FindSection("PIC_ITEM", &n));
  EXPECT_EQ(Value(m_reader.GetSectionValue("FNAME=")), "bg.jpg");
  ASSERT_TRUE(m_reader.FindSection("PIC_ITEM", &n));
  EXPECT_EQ(n, 7);
  EXPECT_EQ(Value(m_reader.GetSectionValue("FNAME=")), "button.png");
  EXPECT_FALSE(m_reader.FindSection("PIC_ITEM", &n));
  // A carriage return that is not before a line feed stays.
  ASSERT_TRUE(Open("A=1\r2\n"));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("A=")), "1\r2");
}

TEST_F(ScriptReaderTest, FileWithoutBraceHasOnlyHeaderLines)
{
  ASSERT_TRUE(Open("A=1\nPIC_ITEM3\nB=2\n"));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("B=")), "2");
  int n = 0;
  EXPECT_FALSE(m_reader.FindSection("PIC_ITEM", &n));
  EXPECT_FALSE(m_reader.FindSection("PIC_ITEM", &n));
}

TEST_F(ScriptReaderTest, SectionWithoutClosingBraceRunsToTheEnd)
{
  ASSERT_TRUE(Open("ANI1\n{\nX=1\nY=2"));  // no final line feed either
  int n = 0;
  ASSERT_TRUE(m_reader.FindSection("ANI", &n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Value(m_reader.GetSectionValue("Y=")), "2");
  EXPECT_FALSE(m_reader.FindSection("ANI", &n));
}

TEST_F(ScriptReaderTest, InitLimitsTheStores)
{
  ScriptReader r;
  EXPECT_TRUE(r.Init(32, 256));
  EXPECT_TRUE(r.Init(4096, 256));  // exactly 0x100000 bytes
  EXPECT_FALSE(r.Init(4096, 512));
  EXPECT_FALSE(r.Init(0, 256));
  EXPECT_FALSE(r.Init(-1, 256));
  EXPECT_FALSE(r.Init(0x10000, 0x10000));  // the product overflows 32 bits
}

TEST_F(ScriptReaderTest, LongLinesAndFullStores)
{
  // A line of 1030 bytes is two lines: the first 1024 bytes, then the rest.
  std::string longLine = "K=" + std::string(1022, 'a') + "TAIL=end";
  ScriptReader r;
  ASSERT_TRUE(r.Init(4, 1100));
  m_dir.Write("long.ini", longLine + "\nA=1\nB=2\nC=3\nD=4\n");
  ASSERT_TRUE(r.Open((m_dir.Win() + "\\long.ini").c_str()));
  ASSERT_NE(r.GetHeaderValue("K="), nullptr);
  EXPECT_EQ(std::string(r.GetHeaderValue("K=")).size(), 1022u);
  EXPECT_EQ(Value(r.GetHeaderValue("TAIL=")), "end");
  EXPECT_EQ(Value(r.GetHeaderValue("B=")), "2");
  EXPECT_EQ(Value(r.GetHeaderValue("C=")), "<none>");  // four lines stored: the store is full

  // Lines as long as the line width or longer are skipped, shorter ones kept.
  ScriptReader narrow;
  ASSERT_TRUE(narrow.Init(8, 4));
  m_dir.Write("narrow.ini", "A=12\nB=1\nS1\n{\nC=123\nD=9\n}\n");
  ASSERT_TRUE(narrow.Open((m_dir.Win() + "\\narrow.ini").c_str()));
  EXPECT_EQ(Value(narrow.GetHeaderValue("A=")), "<none>");
  EXPECT_EQ(Value(narrow.GetHeaderValue("B=")), "1");
  int n = 0;
  ASSERT_TRUE(narrow.FindSection("S", &n));
  EXPECT_EQ(Value(narrow.GetSectionValue("C=")), "<none>");
  EXPECT_EQ(Value(narrow.GetSectionValue("D=")), "9");
}

TEST_F(ScriptReaderTest, NulEndsALine)
{
  ASSERT_TRUE(Open(std::string("A=1\0B=2\n", 8)));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("A=")), "1");
  EXPECT_EQ(Value(m_reader.GetHeaderValue("B=")), "2");
}

TEST_F(ScriptReaderTest, OpenFindsFilesWithoutRegardToCaseAndRefusesMissingOnes)
{
  m_dir.Write("LoginScript/PicList.ini", "A=1\n");
  ASSERT_TRUE(m_reader.Init(32, 256));
  EXPECT_TRUE(m_reader.Open((m_dir.Win() + "\\loginscript\\piclist.INI").c_str()));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("A=")), "1");
  // A failed open forgets the previous file.
  EXPECT_FALSE(m_reader.Open((m_dir.Win() + "\\missing.ini").c_str()));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("A=")), "<none>");
  int n = 0;
  EXPECT_FALSE(m_reader.FindSection("A", &n));
}

TEST_F(ScriptReaderTest, ReopenStartsAfresh)
{
  ASSERT_TRUE(Open("X=1\nS1\n{\nV=a\n}\n", "one.ini"));
  int n = 0;
  ASSERT_TRUE(m_reader.FindSection("S", &n));
  m_dir.Write("two.ini", "Y=2\nS5\n{\nV=b\n}\n");
  ASSERT_TRUE(m_reader.Open((m_dir.Win() + "\\two.ini").c_str()));
  EXPECT_EQ(Value(m_reader.GetHeaderValue("X=")), "<none>");
  EXPECT_EQ(Value(m_reader.GetHeaderValue("Y=")), "2");
  ASSERT_TRUE(m_reader.FindSection("S", &n));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(Value(m_reader.GetSectionValue("V=")), "b");
}

}  // namespace
