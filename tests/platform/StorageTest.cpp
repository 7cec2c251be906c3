/*
 * Tests what the platform layer keeps on disk: whole-file replacement, a small byte memory backed
 * by a file, and a store of typed values under named keys. The tests work on real files in a
 * folder of their own. Persistence is shown by writing through one object, ending its scope and
 * reading through a second one, so the answer can only come from the file. Damaged or short files
 * are written directly with a stream, past the classes under test.
 */
#include "platform/AtomicFile.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty folder named after the process and the test, so that parallel runs do not
// meet. GoogleTest calls TearDown() even after a failed ASSERT, so the folder is removed then too.
// slurp() reads in binary and gives an empty string for a file it cannot open.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tevo-storage-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
};

TEST_F(StorageTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFiles) {
    const auto file = dir / "user.cfg";
    ASSERT_TRUE(writeFileAtomically(file, "A=1\n"));
    ASSERT_TRUE(writeFileAtomically(file, "A=2\nB=3\n", 0600));
    EXPECT_EQ(slurp(file), "A=2\nB=3\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Counts the folder's entries: a temporary file left by either write would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(StorageTest, AtomicWriteIntoAMissingFolderFailsAndChangesNothing) {
    EXPECT_FALSE(writeFileAtomically(dir / "missing" / "user.cfg", "A=1\n"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(StorageTest, SavedStateStartsErasedAndKeepsItsByteAcrossReopen) {
    const auto file = dir / "eeprom-a0.bin";
    {
        FileSavedStateMemory mem(file);
        ASSERT_TRUE(mem.open());
        // Starts at a value other than the expected one, so the 0xFF must come from the read.
        std::uint8_t v = 0;
        ASSERT_TRUE(mem.readByte(0, v));
        EXPECT_EQ(v, 0xFF);
        ASSERT_TRUE(mem.writeByte(0, 2));
        // 256 is the first offset refused; 255 is still readable, as the next test shows.
        EXPECT_FALSE(mem.writeByte(256, 1));
    }
    FileSavedStateMemory again(file);
    ASSERT_TRUE(again.open());
    std::uint8_t v = 0;
    ASSERT_TRUE(again.readByte(0, v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(fs::file_size(file), FileSavedStateMemory::kSize);
}

// An image cut short (an empty file left by a power cut while an older program made it) reads erased where it
// has no bytes, and keeps what it has.
TEST_F(StorageTest, SavedStateCutShortReadsErasedBeyondItsEnd) {
    const auto file = dir / "eeprom-a0.bin";
    // The explicit length 2 keeps the zero byte, at which a plain C string would end.
    for (const std::string& start : {std::string(), std::string("\x03\x00", 2)}) {
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << start; }
        FileSavedStateMemory mem(file);
        ASSERT_TRUE(mem.open());
        // Opening alone brings a short image to its full size, before anything is written.
        EXPECT_EQ(fs::file_size(file), FileSavedStateMemory::kSize);
        for (std::uint16_t offset : {0, 1, 2, 255}) {
            std::uint8_t v = 0;
            ASSERT_TRUE(mem.readByte(offset, v)) << offset;
            // With the two-byte start, offsets 0 and 1 give 3 and 0, and offsets 2 and 255 give
            // 0xFF. The stored 0 must not be taken for an erased byte.
            EXPECT_EQ(v, offset < start.size() ? std::uint8_t(start[offset]) : 0xFF) << offset;
        }
    }
}

TEST_F(StorageTest, SavedStateInAnUnreachablePlaceIsMissing) {
    FileSavedStateMemory mem(dir / "no" / "such" / "eeprom-a0.bin");
    EXPECT_FALSE(mem.open());
    std::uint8_t v = 0;
    // After a failed open() the object can still be called, and its reads and writes report
    // failure.
    EXPECT_FALSE(mem.readByte(0, v));
    EXPECT_FALSE(mem.writeByte(0, 1));
}

TEST_F(StorageTest, KeyValueStoreRoundTripsThroughItsFile) {
    const auto file = dir / "registry.txt";
    {
        FileKeyValueStore store(file);
        EXPECT_FALSE(store.hasKey("Comm\\lan9220\\Parms"));
        EXPECT_FALSE(store.writeNumber("Comm\\lan9220\\Parms", "LinkMode", 15)); // key must exist
        ASSERT_TRUE(store.createKey("Comm\\lan9220\\Parms"));
        ASSERT_TRUE(store.writeNumber("Comm\\lan9220\\Parms", "LinkMode", 15));
        ASSERT_TRUE(store.writeString("Comm\\lan9220\\Parms", "NetworkAddress", "00800F030200"));
        // The file holds one value per line, so a line break inside a value would split it in two.
        EXPECT_FALSE(store.writeString("Comm\\lan9220\\Parms", "Bad", "two\nlines"));
        ASSERT_TRUE(store.flush("Comm\\lan9220\\Parms"));
    }
    FileKeyValueStore store(file);
    EXPECT_EQ(store.readNumber("Comm\\lan9220\\Parms", "LinkMode"), 15u);
    EXPECT_EQ(store.readString("Comm\\lan9220\\Parms", "NetworkAddress"), "00800F030200");
    // A value of the other type does not read.
    EXPECT_EQ(store.readNumber("Comm\\lan9220\\Parms", "NetworkAddress"), std::nullopt);
    EXPECT_EQ(store.readNumber("Comm\\lan9220\\Parms", "Missing"), std::nullopt);
}

TEST_F(StorageTest, KeyValueStoreSkipsDamagedLines) {
    const auto file = dir / "registry.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // Only A to D are read back. A has a stray character after its digits, and B is larger
        // than the 4294967295 that 32 bits hold. C ends in a carriage return and still counts. C
        // and D also show that loading goes on after a bad line.
        out << "orphan=dword:1\n[K]\nA=dword:12x\nB=dword:99999999999\nC=dword:7\r\nD=sz:text\n=dword:"
               "1\n\x01\x02\n";
    }
    FileKeyValueStore store(file);
    EXPECT_EQ(store.readNumber("K", "A"), std::nullopt);
    EXPECT_EQ(store.readNumber("K", "B"), std::nullopt);
    EXPECT_EQ(store.readNumber("K", "C"), 7u);
    EXPECT_EQ(store.readString("K", "D"), "text");
}

} // namespace
} // namespace platform
