/*
 * Checks path functions that work on text alone, so the paths used here need not exist on disk.
 * Normalize, Dirname and Extname run tables of input and expected text, while the functions that
 * take several arguments or can fail have plain tests. An empty path counts as the current folder,
 * written ".", in normalize and dirname, but is an error for basename.
 */
#include <gtest/gtest.h>

#include "path_functions.h"

namespace {

using namespace fw::paths;

struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

class Normalize : public testing::TestWithParam<TextCase> {};

TEST_P(Normalize, GivesTheLexicalForm) { EXPECT_EQ(normalize(GetParam().input), GetParam().expected); }

// A ".." removes the name before it, is dropped at the root, and is kept when a relative path has
// nothing left to remove. In "../a/../../b" the first ".." stays, the second cancels a, and the
// third stays too, which leaves "../../b".
INSTANTIATE_TEST_SUITE_P(Cases, Normalize,
                         testing::Values(TextCase{"empty", "", "."}, TextCase{"dot", ".", "."},
                                         TextCase{"root", "/", "/"}, TextCase{"repeated_slashes", "//a///b", "/a/b"},
                                         TextCase{"trailing_slash", "/a/b/", "/a/b"},
                                         TextCase{"dots_inside", "/a/./b/../c", "/a/c"},
                                         TextCase{"above_root", "/../../a", "/a"},
                                         TextCase{"relative_above_start", "../a/../../b", "../../b"},
                                         TextCase{"cancels_out", "a/..", "."},
                                         TextCase{"dotted_names_kept", "a/...b/.c", "a/...b/.c"}),
                         [](const auto& info) { return std::string(info.param.name); });

class Dirname : public testing::TestWithParam<TextCase> {};

TEST_P(Dirname, GivesTheParent) { EXPECT_EQ(dirname(GetParam().input), GetParam().expected); }

// A trailing slash does not count as a component, so "/a/b/" has the parent "/a" and not "/a/b".
// The root is its own parent, and a name without a folder gives ".".
INSTANTIATE_TEST_SUITE_P(Cases, Dirname,
                         testing::Values(TextCase{"file_in_folder", "/a/b.txt", "/a"},
                                         TextCase{"trailing_slash", "/a/b/", "/a"},
                                         TextCase{"top_level", "/a", "/"}, TextCase{"root", "/", "/"},
                                         TextCase{"bare_name", "a", "."}, TextCase{"empty", "", "."},
                                         TextCase{"double_slash_before_name", "a//b", "a"}),
                         [](const auto& info) { return std::string(info.param.name); });

class Extname : public testing::TestWithParam<TextCase> {};

TEST_P(Extname, GivesTheExtensionWithItsDot) { EXPECT_EQ(extname(GetParam().input), GetParam().expected); }

// The last dot of the last component decides, so a dot in a folder name is ignored. A dot that
// starts the name begins no extension, while one that ends it gives just ".".
INSTANTIATE_TEST_SUITE_P(Cases, Extname,
                         testing::Values(TextCase{"simple", "/a/b.txt", ".txt"},
                                         TextCase{"last_dot_counts", "x.tar.gz", ".gz"},
                                         TextCase{"none", "/a/b", ""}, TextCase{"leading_dot_only", ".profile", ""},
                                         TextCase{"dot_in_folder_only", "/a.d/b", ""},
                                         TextCase{"trailing_dot", "a.", "."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Basename, CutsTheLastComponentAndAMatchingExtension) {
    // The name is written in full because the C library can also declare a basename, which would
    // make the bare name ambiguous under the using directive.
    EXPECT_EQ(fw::paths::basename("/a/b.txt").value(), "b.txt");
    EXPECT_EQ(fw::paths::basename("/a/b/").value(), "b");
    EXPECT_EQ(fw::paths::basename("/a/b.txt", ".txt").value(), "b");
    EXPECT_EQ(fw::paths::basename("/a/b.txt", ".md").value(), "b.txt");
    // An extension that is the whole name is kept, as is a name without a folder.
    EXPECT_EQ(fw::paths::basename(".txt", ".txt").value(), ".txt");
    EXPECT_EQ(fw::paths::basename("plain").value(), "plain");
}

TEST(Basename, FailsWithoutAFileName) {
    // "a/.." fails like "." does, since neither ends in a real name. The error quotes the path as
    // it was passed in.
    for (const char* path : {"", "/", "a/..", "."}) {
        auto name = fw::paths::basename(path);
        ASSERT_FALSE(name.has_value()) << path;
        EXPECT_EQ(name.error(), std::string("path `") + path + "` has no file name");
    }
}

TEST(JoinAndResolve, CombineParts) {
    // The empty part adds nothing, and the rest reads as a/b/../c, which normalizes to "a/c".
    EXPECT_EQ(join({"a", "", "b/", "../c"}), "a/c");
    EXPECT_EQ(join({}), ".");
    EXPECT_EQ(join({"/x", "y"}), "/x/y");
    EXPECT_EQ(resolve({"a", "b"}, "/cwd"), "/cwd/a/b");
    // Resolution starts over at the last absolute part.
    EXPECT_EQ(resolve({"a", "/abs", "b", ".."}, "/cwd"), "/abs");
    // With no parts the result is the base folder, normalized as well, so its trailing slash goes.
    EXPECT_EQ(resolve({}, "/cwd/"), "/cwd");
}

TEST(IsAbsolute, LooksAtTheFirstCharacter) {
    EXPECT_TRUE(is_absolute("/"));
    EXPECT_TRUE(is_absolute("/a"));
    EXPECT_FALSE(is_absolute("a/b"));
    EXPECT_FALSE(is_absolute(""));
    // The tilde is an ordinary character here; expanding it is the work of a shell.
    EXPECT_FALSE(is_absolute("~/a"));
}

}  // namespace
