// The XML settings exports over small fixture files.
#include <sys/stat.h>

#include "wendlwatch_fixture.h"

namespace wendlwatch::testing {
namespace {

// Gives each test its own settings files. tvp.xml holds the section qx-8734 twice, with
// PowerSaving 0 in the first and 5 in the second, so a result shows which one was used. Pause and
// Empty hold texts that are not a single digit.
class XmlSettings : public WendlwatchTest {
protected:
    void SetUp() override {
        WendlwatchTest::SetUp();
        StartApp();
        WriteFile("tvp.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tvpsettings>\n"
                  "  <qx-8734>\n    <PowerSaving>0</PowerSaving>\n    <Pause>9x</Pause>\n    <Empty></Empty>\n"
                  "    <TotalCounter>1</TotalCounter>\n  </qx-8734>\n"
                  "  <qx-8724><PowerSaving>7</PowerSaving></qx-8724>\n"
                  "  <qx-8734><PowerSaving>5</PowerSaving></qx-8734>\n</tvpsettings>\n");
        // The 300 characters exceed the 255-byte text buffer, so a read of Long has to be cut.
        WriteFile("consumables.xml", "<settings><Version>2.10</Version><Long>" + std::string(300, 'L') +
                                         "</Long></settings>");
        // The root element is never closed, so the file can be opened but is not well-formed XML.
        WriteFile("broken.xml", "<settings><Version>1</Version>");
    }
    // Returns by value, so a c_str() taken from the result lasts only to the end of the calling
    // expression.
    std::string File(const char* name) { return Path(name); }
};

// The value is the element's first character minus '0': "9x" gives 57 - 48 = 9, and empty text
// gives 0 - 48 = -48, not the default. Names match regardless of case, and the first of two equal
// sections wins. A missing name or malformed file gives the default 3 with error word 0; only an
// unopenable file or a null argument sets a word.
TEST_F(XmlSettings, OneDigitValuesUnderASection) {
    struct Case {
        const char* section;
        const char* key;
        const char* file;
        int expected;
        int word;
    } cases[] = {
        {"QX-8734", "powersaving", "tvp.xml", 0, 0},
        {"qx-8734", "Pause", "tvp.xml", 9, 0},
        {"qx-8734", "Empty", "tvp.xml", -48, 0},
        {"qx-8724", "PowerSaving", "tvp.xml", 7, 0},
        {"qx-8734", "Missing", "tvp.xml", 3, 0},
        {"qx-9999", "PowerSaving", "tvp.xml", 3, 0},
        {"qx-8734", "PowerSaving", "broken.xml", 3, 0},
        {"qx-8734", "PowerSaving", "absent.xml", 3, WENDLWC_ERR_OPEN},
        {nullptr, "PowerSaving", "tvp.xml", 3, WENDLWC_ERR_ARGUMENT},
        {"qx-8734", nullptr, "tvp.xml", 3, WENDLWC_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " " + (c.key ? c.key : "(null)") + " " + c.file);
        // Cleared for each row, so that a word left by an earlier row cannot pass for this call's
        // result.
        App().m_iErrorWord = 0;
        EXPECT_EQ(wendlwc_GetXMLSettings(c.section, c.key, 3, File(c.file).c_str()), c.expected);
        EXPECT_EQ(wendlwc_GetErrorInfo(), c.word);
    }
}

// Two kinds of fallback are told apart here. When the file was read but the key is missing, the
// default is copied into the library's buffer; when the call fails, the caller's own pointer comes
// back.
TEST_F(XmlSettings, TextUnderTheRoot) {
    const char* value = wendlwc_GetXMLSettings2("version", "1.0", File("consumables.xml").c_str());
    EXPECT_STREQ(value, "2.10");
    EXPECT_EQ(value, App().m_szXmlText) << "the library's text buffer";
    EXPECT_STREQ(wendlwc_GetXMLSettings2("Missing", "1.0", File("consumables.xml").c_str()), "1.0");
    EXPECT_EQ(wendlwc_GetXMLSettings2("Missing", "1.0", File("consumables.xml").c_str()), App().m_szXmlText);
    // The 255-byte buffer keeps one byte for the terminator, so 300 characters become 254, for
    // found text and for a copied default alike.
    EXPECT_EQ(std::string(wendlwc_GetXMLSettings2("Long", "", File("consumables.xml").c_str())), std::string(254, 'L'));
    const std::string longDefault(300, 'd');
    EXPECT_EQ(std::string(wendlwc_GetXMLSettings2("Missing", longDefault.c_str(), File("consumables.xml").c_str())),
              std::string(254, 'd'));

    // Kept in a variable because EXPECT_EQ on two const char pointers compares addresses, not
    // text.
    const char* fallback = "1.0";
    EXPECT_EQ(wendlwc_GetXMLSettings2(nullptr, fallback, File("consumables.xml").c_str()), fallback);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
    EXPECT_EQ(wendlwc_GetXMLSettings2("Version", fallback, File("absent.xml").c_str()), fallback);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
    EXPECT_EQ(wendlwc_GetXMLSettings2("Version", fallback, File("broken.xml").c_str()), fallback);
    // The buffer last held the long run of 'd', so empty text shows that the failing calls do not
    // leave an old value behind.
    EXPECT_STREQ(App().m_szXmlText, "") << "cleared at each call";
}

// The entity points to a file containing 7, so a parser that expanded it would return 7. The
// default is 3, which keeps the two outcomes apart.
TEST_F(XmlSettings, EntitiesAndTheNetworkStayOut) {
    WriteFile("secret.txt", "7");
    WriteFile("entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE t [<!ENTITY e SYSTEM \"" + File("secret.txt") +
                                "\">]>\n<t><s><k>&e;</k></s></t>\n");
    EXPECT_NE(wendlwc_GetXMLSettings("s", "k", 3, File("entity.xml").c_str()), 7) << "no external entity read";
}

TEST_F(XmlSettings, WritingZeroOrOne) {
    // The return value is 1 when an element was set. The names differ in case from the file's, yet
    // they match.
    EXPECT_EQ(wendlwc_SetXMLSettings("QX-8734", "powersaving", 1, File("tvp.xml").c_str()), 1);
    EXPECT_EQ(wendlwc_GetXMLSettings("qx-8734", "PowerSaving", 3, File("tvp.xml").c_str()), 1);
    EXPECT_EQ(wendlwc_GetXMLSettings("qx-8724", "PowerSaving", 3, File("tvp.xml").c_str()), 7) << "others stay";
    EXPECT_EQ(wendlwc_SetXMLSettings("qx-8734", "PowerSaving", 0, File("tvp.xml").c_str()), 1);
    EXPECT_EQ(wendlwc_GetXMLSettings("qx-8734", "PowerSaving", 3, File("tvp.xml").c_str()), 0);

    // Value 2 changes nothing but still writes the file back, same content.
    EXPECT_EQ(wendlwc_SetXMLSettings("qx-8734", "PowerSaving", 2, File("tvp.xml").c_str()), 0);
    EXPECT_EQ(wendlwc_GetXMLSettings("qx-8734", "PowerSaving", 3, File("tvp.xml").c_str()), 0);
    EXPECT_EQ(wendlwc_GetXMLSettings("qx-8734", "Pause", 3, File("tvp.xml").c_str()), 9);
    // A key that is not in the section is not created; the call returns 0.
    EXPECT_EQ(wendlwc_SetXMLSettings("qx-8734", "Nothing", 1, File("tvp.xml").c_str()), 0);
    // Read as raw text, since the getters cannot show whether the declaration and the indentation
    // survived the rewrites.
    std::ifstream in(File("tvp.xml"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(text.find("\n  <qx-8734>\n    <PowerSaving>0</PowerSaving>"), std::string::npos) << text;

    // Every failure returns 0, the same as an unsupported value, so only the error word tells a
    // bad argument from a file that cannot be opened.
    EXPECT_EQ(wendlwc_SetXMLSettings(nullptr, "PowerSaving", 1, File("tvp.xml").c_str()), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_ARGUMENT);
    EXPECT_EQ(wendlwc_SetXMLSettings("qx-8734", "PowerSaving", 1, File("absent.xml").c_str()), 0);
    EXPECT_EQ(wendlwc_GetErrorInfo(), WENDLWC_ERR_OPEN);
    EXPECT_EQ(wendlwc_SetXMLSettings("qx-8734", "PowerSaving", 1, File("broken.xml").c_str()), 0);
}

}  // namespace
}  // namespace wendlwatch::testing
