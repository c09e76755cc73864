// The scratch file a long job keeps data in: read back in pieces, never a
// name left in the folder, a folder that takes no file named in the error.

#include <string>

#include <gtest/gtest.h>

#include "../support/FileBytes.h"
#include "../support/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/ScratchFile.h"

namespace quorvale::testing {
namespace {

TEST(ScratchFile, KeepsWhatIsAppendedAndLeavesNoName) {
    TempFolder dir, out;
    {
        ScratchFile scratch(dir.Path());
        std::string big(600'000, 'x');
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
        EXPECT_EQ(scratch.Append("head:"), 0u);
        EXPECT_EQ(scratch.Append(big), 5u);
        EXPECT_EQ(scratch.Size(), 5u + big.size());
        EXPECT_TRUE(ListFolder(dir.Path()).empty());
        AtomicFile file(out.Path("copy.txt"));
        scratch.CopyTo(file, 3, scratch.Size() - 3);
        file.Commit();
        EXPECT_EQ(ReadWholeFile(out.Path("copy.txt")), "d:" + big);
    }
    EXPECT_TRUE(ListFolder(dir.Path()).empty());
}

TEST(ScratchFile, AFolderThatTakesNoFileIsNamed) {
    try {
        ScratchFile scratch("/nonexistent/scratch");
        FAIL() << "made a scratch file in a missing folder";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.Path(), "/nonexistent/scratch");
        EXPECT_EQ(error.Reason(), "No such file or directory");
    }
}

}  // namespace
}  // namespace quorvale::testing
