// SPDX-License-Identifier: MIT
// The shared data-source settings: the words a flag is written with, the
// dialect, the scrambled password and the bytes of an attach.
#include "dsn_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Flags, EveryToolsWordsReadAlike)
{
    // unixODBC's odbcinst and ODBCConfig write Yes/No; fbsetup writes 1/0.
    for (const char *on : {"Yes", "yes", "YES", " Yes ", "1", "True", "on"})
        EXPECT_EQ(kvdsn::parse_flag(on), true) << on;
    for (const char *off : {"No", "no", "0", "False", "OFF", "\tNo"})
        EXPECT_EQ(kvdsn::parse_flag(off), false) << off;
    for (const char *neither : {"", "2", "Yess", "y", "n", "-1"})
        EXPECT_EQ(kvdsn::parse_flag(neither), std::nullopt) << neither;
}

TEST(Dialect, OneTwoOrThree)
{
    EXPECT_EQ(kvdsn::parse_dialect("1"), 1);
    EXPECT_EQ(kvdsn::parse_dialect(" 2"), 2);
    EXPECT_EQ(kvdsn::parse_dialect("3"), 3);
    EXPECT_EQ(kvdsn::parse_dialect(""), 3);
    EXPECT_EQ(kvdsn::parse_dialect("4"), 3);
}

TEST(Password, ScrambledFormRoundTripsAndPlainTextPasses)
{
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    std::string scrambled = kvdsn::scramble(all);
    EXPECT_EQ(scrambled.size(), 2 * all.size() + 8);
    EXPECT_EQ(kvdsn::unscramble(scrambled), all);
    EXPECT_EQ(kvdsn::unscramble("masterkey"), "masterkey");
    EXPECT_EQ(kvdsn::unscramble("KVZ1:zz:Z1"), "KVZ1:zz:Z1"); // not hexadecimal: a plain password
}

TEST(AttachParameters, ItemsAreCodeLengthValue)
{
    kvdsn::AttachParameters p;
    p.user = "u";
    p.password = "pw";
    p.role = "R";
    p.charset = "WIN1252";
    p.dialect = 1;
    p.connect_timeout = 7;
    EXPECT_EQ(kvdsn::attach_parameters(p), std::string("\x01"
                                                       "\x1c\x01u"
                                                       "\x1d\x02pw"
                                                       "\x3c\x01R"
                                                       "\x30\x07WIN1252"
                                                       "\x3f\x04\x01\x00\x00\x00"
                                                       "\x39\x04\x07\x00\x00\x00",
                                                       1 + 3 + 4 + 3 + 9 + 6 + 6));
    // Empty texts are left out, the character set falls back to UTF8, a
    // dialect Firebird does not know is 3, and a length byte holds 255.
    kvdsn::AttachParameters q;
    q.user = std::string(300, 'u');
    q.dialect = 9;
    std::string dpb = kvdsn::attach_parameters(q);
    EXPECT_EQ(static_cast<unsigned char>(dpb[2]), 255u);
    EXPECT_EQ(dpb.substr(258), std::string("\x30\x04UTF8\x3f\x04\x03\x00\x00\x00", 12));
}

TEST(AttachParameters, WireCryptIsALineOfTheClientsConfiguration)
{
    kvdsn::AttachParameters p;
    p.wire_crypt = "Required";
    std::string dpb = kvdsn::attach_parameters(p);
    std::string item = std::string("\x57\x14") + "WireCrypt = Required"; // isc_dpb_config, 20 bytes
    EXPECT_EQ(dpb.substr(dpb.size() - item.size()), item);
    EXPECT_EQ(kvdsn::parse_wire_crypt(" required "), "Required");
    EXPECT_EQ(kvdsn::parse_wire_crypt("ENABLED"), "Enabled");
    EXPECT_EQ(kvdsn::parse_wire_crypt("Disabled"), "Disabled");
    EXPECT_EQ(kvdsn::parse_wire_crypt(""), "");
    EXPECT_EQ(kvdsn::parse_wire_crypt("Maybe"), std::nullopt);
}

} // namespace
