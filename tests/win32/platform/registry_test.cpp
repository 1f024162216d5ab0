/*
 * Exercises the Registry wrapper against a key of its own under HKEY_CURRENT_USER: the fixture
 * names the path in SetUp and removes the key, even a read-only one, in TearDown. Values are
 * written either through Registry or raw through the Win32 API, then read back the other way. The
 * tests therefore pin the stored type and byte size, not only a round trip. The error tests fix
 * the exact messages ReadInteger and WriteInteger throw for each kind of stored data, and a
 * read-only key checks that OpenKey reports failure by its result rather than by throwing.
 */
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "test_keys.h"

namespace plat {
namespace {

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { path_ = testing_keys::UniqueKey(L"registry"); }
    void TearDown() override { testing_keys::RemoveKey(path_); }

    // Puts raw data in place the way another program might have.
    void RawA(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        // Creates the key when it is missing, so RawA works before any Registry call in the test
        // has made it.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        // The size is taken exactly as given, so a REG_SZ case must count its own terminating
        // zero.
        ASSERT_EQ(::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        ::RegCloseKey(key);
    }

    // Opens the key without creating it and returns the message of the Error that ReadInteger
    // throws, or "no error" when it returns; the value read is dropped.
    std::string ReadError(const wchar_t* name) {
        Registry reg;
        EXPECT_TRUE(reg.OpenKey(path_, false));
        try {
            reg.ReadInteger(name);
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }

    std::wstring path_;
};

TEST_F(RegistryTest, OpenKeyCreatesAMissingKeyWithFullAccess) {
    Registry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    // With false, OpenKey only opens a key that exists, and it answers a missing key with false
    // rather than an error.
    EXPECT_FALSE(reg.OpenKey(path_, false)); // not there yet
    EXPECT_TRUE(reg.OpenKey(path_, true));
    reg.CloseKey();
    EXPECT_TRUE(reg.OpenKey(path_, false));
}

TEST_F(RegistryTest, IntegersRoundTripAsDwordsWithTheirSign) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(path_, true));
    // INT_MIN and INT_MAX cover both ends, and the negatives check that the sign survives the trip
    // through an unsigned DWORD.
    for (int v : {0, 1, -1, -70, -141, 550, INT_MIN, INT_MAX}) {
        reg.WriteInteger(L"Left", v);
        EXPECT_EQ(reg.ReadInteger(L"Left"), v);
    }
    // INT_MAX was written last, so the raw query must find a 4-byte REG_DWORD holding 0x7FFFFFFF.
    DWORD type = 0, data = 0, size = sizeof data;
    ASSERT_EQ(
        ::RegQueryValueExW(reg.CurrentKey(), L"Left", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data, 0x7FFFFFFFu);
}

TEST_F(RegistryTest, ValueExistsAndDelete) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(path_, true));
    EXPECT_FALSE(reg.ValueExists(L"Top"));
    reg.WriteInteger(L"Top", 5);
    EXPECT_TRUE(reg.ValueExists(L"Top"));
    EXPECT_TRUE(reg.DeleteValue(L"Top"));
    EXPECT_FALSE(reg.ValueExists(L"Top"));
    EXPECT_FALSE(reg.DeleteValue(L"Top")); // a missing value is no error
}

TEST_F(RegistryTest, StringsAreStoredWithTheirTerminatingZero) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey(path_, true));
    const std::wstring path = L"C:\\Program Files\\Trees\\Fernlight.exe";
    reg.WriteString(L"Brisling", path);
    char buf[256] = {};
    // The ANSI query converts the wide value, so the 36 characters of the path come back as 37
    // bytes with the zero.
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(
        ::RegQueryValueExA(reg.CurrentKey(), "Brisling", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // The same bytes an ANSI write of the path with its zero gives.
    EXPECT_EQ(size, path.size() + 1);
    EXPECT_STREQ(buf, "C:\\Program Files\\Trees\\Fernlight.exe");
    wchar_t wbuf[256] = {};
    size = sizeof wbuf;
    ASSERT_EQ(::RegQueryValueExW(reg.CurrentKey(), L"Brisling", nullptr, &type, reinterpret_cast<BYTE*>(wbuf),
                                 &size),
              ERROR_SUCCESS);
    // The wide query of the same value counts two bytes per character and two for the zero: 74
    // bytes for the 36 characters.
    EXPECT_EQ(size, (path.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(wbuf), path);
}

// The expected messages show that non-DWORD data of four bytes or fewer is refused as the wrong
// type, while longer data and a missing value fail as a data read.
TEST_F(RegistryTest, ReadIntegerErrorsByTypeAndSize) {
    struct Case {
        const char* name;
        DWORD type;
        const char* data;
        DWORD size;
        const char* error;
    } cases[] = {
        {"Short", REG_SZ, "abc", 4, "Invalid data type for 'Short'"}, // four bytes with its zero
        {"Empty", REG_SZ, "", 1, "Invalid data type for 'Empty'"},
        {"Long", REG_SZ, "abcd", 5, "Failed to get data for 'Long'"}, // five bytes with its zero
        {"Bin4", REG_BINARY, "\1\2\3\4", 4, "Invalid data type for 'Bin4'"},
        {"Bin8", REG_BINARY, "\1\2\3\4\5\6\7\10", 8, "Failed to get data for 'Bin8'"},
        {"Qword", REG_QWORD, "\1\0\0\0\0\0\0\0", 8, "Failed to get data for 'Qword'"},
        {"Big", REG_DWORD_BIG_ENDIAN, "\0\0\0\1", 4, "Invalid data type for 'Big'"},
    };
    for (const auto& c : cases)
        RawA(c.name, c.type, c.data, c.size);
    for (const auto& c : cases)
        EXPECT_EQ(ReadError(std::wstring(c.name, c.name + strlen(c.name)).c_str()), c.error);
    EXPECT_EQ(ReadError(L"Missing"), "Failed to get data for 'Missing'");
}

// The value is written while the key is writable, and that Registry goes out of scope before the
// key is locked down.
TEST_F(RegistryTest, AReadOnlyKeyCannotBeOpenedAndWritesFail) {
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(path_, true));
        reg.WriteInteger(L"TrVal", 3);
    }
    ASSERT_TRUE(testing_keys::MakeReadOnly(path_));

    // The system refuses full access to such a key: access denied.
    HKEY raw = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, &raw),
              ERROR_ACCESS_DENIED);

    Registry reg;
    EXPECT_FALSE(reg.OpenKey(path_, true));  // not reported
    EXPECT_FALSE(reg.ValueExists(L"TrVal")); // reads find nothing
    // Each write must throw with the value's name in the message, whether or not that value exists
    // in the key.
    for (const wchar_t* name : {L"OnTop", L"TrVal", L"Top", L"Left"}) {
        try {
            reg.WriteInteger(name, 1);
            ADD_FAILURE() << "write succeeded";
        } catch (const Error& e) {
            std::string expected = "Failed to set data for '";
            // Narrowing each wide character rebuilds the ASCII name for the expected text.
            for (const wchar_t* p = name; *p; ++p)
                expected.push_back(char(*p));
            EXPECT_EQ(std::string(e.what()), expected + "'");
        }
    }
    EXPECT_THROW(reg.WriteString(L"Ambrett", L"x"), Error);
    // DeleteValue answers with false here too rather than throwing.
    EXPECT_FALSE(reg.DeleteValue(L"TrVal"));
}

} // namespace
} // namespace plat
