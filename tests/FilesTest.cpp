/*
 * Exercises the routines for paths, whole files, directories and child programs against a real
 * file system. A typical test prepares entries in a directory obtained from TestDir, makes the
 * call, then checks the return value and reads the disk back. Calls that end the process, or that
 * need another working directory, a file-size limit or captured streams, go through InChild, which
 * hands back status, out and err. Memory changed in such a child does not reach the test, so
 * results are printed there and compared as text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <regex>

#include "System.h"
#include "TestUtil.h"
#include "Utility.h"

namespace {

// The routine in a child of the test, with the working directory and file-size limit given.
RunResult InChild(const std::function<void()>& call, const std::string& cwd = "", long long limit_blocks = 0) {
    // The limit counts blocks of 512 bytes, so 8 allows files of up to 4096 bytes. It and the
    // working directory apply to the child, which leaves the test process as it was.
    RunOptions options;
    options.cwd = cwd;
    options.file_size_limit_blocks = limit_blocks;
    return RunInChild(call, options);
}

// COUNT lines of 99 bytes and a newline.
void WriteLines(const std::string& name, int count) {
    // The line on standard output comes only after WriteFile has returned. An empty out therefore
    // shows that the process ended inside WriteFile, and "written" shows that it took the write
    // for a success.
    WriteFile(name, std::vector<std::string>((size_t)count, std::string(99, 'x')));
    std::cout << "written" << std::endl;
}

// The brackets make empty names and stray blanks visible in the compared text.
void PrintList(const std::vector<std::string>& names) {
    for (const auto& n : names) std::cout << "[" << n << "]" << std::endl;
}

// Takes a copy, so the caller's list keeps its order. Directory entries come in no defined order,
// so listings are sorted before they are compared.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// lstat examines the link itself, so a dangling link counts as a link. A path that does not exist
// gives false.
bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The cut falls after the last '/' or '\' that is not the final character. For "a/dir/" the final
// slash is passed over and the cut comes after "a/", leaving "dir/" as the name. In each case dir
// + name gives back the path.
TEST(Paths, SplitPathKeepsTheSeparatorWithTheDirectory) {
    struct Case {
        std::string path, dir, name;
    } cases[] = {
        {"file.txt", "", "file.txt"},
        {"data/file.txt", "data/", "file.txt"},
        {"/abs/data/file.txt", "/abs/data/", "file.txt"},
        {"data\\file.txt", "data\\", "file.txt"},
        {"a\\b/c", "a\\b/", "c"},
        {"a/dir/", "a/", "dir/"},  // a trailing separator stays with the name
        {"dir\\", "", "dir\\"},
        {"/", "", "/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // The old contents must be replaced even where the expected part is empty.
        std::string dir = "stale", name = "stale";
        SplitPath(c.path, dir, name);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

// A '/' is added only when the base is non-empty and does not already end in '/' or '\'. A path
// that begins with either separator replaces the base altogether, and an empty path still gets the
// separator: "data" and "" give "data/".
TEST(Paths, RelPathJoinsWithOneSeparatorAndKeepsRootedPaths) {
    struct Case {
        std::string base, path, out;
    } cases[] = {
        {"data", "f.txt", "data/f.txt"},
        {"data/", "f.txt", "data/f.txt"},
        {"data\\", "f.txt", "data\\f.txt"},
        {"", "f.txt", "f.txt"},
        {"data", "/abs/f.txt", "/abs/f.txt"},
        {"data", "\\rooted", "\\rooted"},
        {"", "/abs", "/abs"},
        {"data", "", "data/"},
        {"data/", "", "data/"},
        {"", "", ""},
        {"a/b", "c/d", "a/b/c/d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelPath(c.base, c.path), c.out) << c.base << " + " << c.path;
        std::string out = "stale";
        RelPath(c.base, c.path, out);
        EXPECT_EQ(out, c.out);
        // Output sharing a string with an input catches a join that writes too early: with "data"
        // and "f.txt", storing "data/" in the shared string before reading the path would give
        // "data/data/".
        std::string same = c.path;  // out may be the path itself
        RelPath(c.base, same, same);
        EXPECT_EQ(same, c.out);
        std::string base = c.base;  // or the base
        RelPath(base, c.path, base);
        EXPECT_EQ(base, c.out);
    }
}

// The columns after the name are the results of RemoveExtension, RemoveGZExtension,
// RemoveBZ2Extension and RemoveCompressedExtension. The last acts like the bzip2 removal followed
// by the gzip one: "x.gz.bz2" becomes "x.gz" and then "x", but "x.bz2.gz" has no bzip2 ending at
// first and stops at "x.bz2". Dots in a directory part do not count.
TEST(Paths, ExtensionRemoval) {
    struct Case {
        std::string name, plain, gz, bz2, compressed;
    } cases[] = {
        {"reads.fa", "reads", "reads.fa", "reads.fa", "reads.fa"},
        {"reads.fa.gz", "reads.fa", "reads.fa", "reads.fa.gz", "reads.fa"},
        {"reads.fa.Z", "reads.fa", "reads.fa", "reads.fa.Z", "reads.fa"},
        {"reads.fa.BZ2", "reads.fa", "reads.fa.BZ2", "reads.fa", "reads.fa"},
        {"reads.bz", "reads", "reads.bz", "reads", "reads"},
        {"x.gz.bz2", "x.gz", "x.gz.bz2", "x.gz", "x"},      // both go
        {"x.bz2.gz", "x.bz2", "x.bz2", "x.bz2.gz", "x.bz2"},  // only the gzip one
        {"noext", "noext", "noext", "noext", "noext"},
        {"dir.d/noext", "dir.d/noext", "dir.d/noext", "dir.d/noext", "dir.d/noext"},
        {"dir.d\\noext", "dir.d\\noext", "dir.d\\noext", "dir.d\\noext", "dir.d\\noext"},
        {"dir/.gz", "dir/", "dir/", "dir/.gz", "dir/"},  // a leading dot takes the whole name
        {"trailing.", "trailing", "trailing.", "trailing.", "trailing."},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveExtension(c.name), c.plain) << c.name;
        EXPECT_EQ(RemoveGZExtension(c.name), c.gz) << c.name;
        EXPECT_EQ(RemoveBZ2Extension(c.name), c.bz2) << c.name;
        EXPECT_EQ(RemoveCompressedExtension(c.name), c.compressed) << c.name;
    }
}

// Compressed endings go first, then the names formed with .qual are tried, and only after that the
// names without the sequence extension. For "a.fa.gz" the base is "a.fa", and "a.fa.qual.bz2" wins
// although "a.fa.qual.gz" and "a.qual" exist too. When no candidate is found the result is an
// empty string.
TEST(Paths, QualityFileIsTheFirstReadableCandidate) {
    std::string d = TestDir("qual_names");
    WriteBytes(d + "/a.fa.qual.gz", "q");
    WriteBytes(d + "/a.fa.qual.bz2", "q");
    WriteBytes(d + "/a.qual", "q");
    WriteBytes(d + "/b.qual.gz", "q");
    WriteBytes(d + "/c.fa.qual", "q");
    WriteBytes(d + "/plain.qual", "q");
    struct Case {
        std::string name, qual;
    } cases[] = {
        {d + "/a.fa.gz", d + "/a.fa.qual.bz2"},  // .qual.bz2 is tried before .qual.gz and before a.qual
        {d + "/a.fa", d + "/a.fa.qual.bz2"},
        {d + "/b.fa.bz2", d + "/b.qual.gz"},     // after the sequence extension goes
        {d + "/c.fa.gz.bz2", d + "/c.fa.qual"},
        {d + "/plain.gz", d + "/plain.qual"},
        {d + "/plain", d + "/plain.qual"},
        {d + "/none.fa", ""},
        {d + "/c", ""},  // no extension left to remove
    };
    for (const auto& c : cases) EXPECT_EQ(Fas2QualFilename(c.name), c.qual) << c.name;
}

TEST(WholeFiles, GetFileSizeAndItsMissingFile) {
    std::string d = TestDir("file_size");
    // 1234 zero bytes and 4 letters make 1238: the size counts bytes and does not stop at a NUL.
    WriteBytes(d + "/f", std::string(1234, '\0') + "tail");
    WriteBytes(d + "/empty", "");
    EXPECT_EQ(GetFileSize(d + "/f"), 1238);
    EXPECT_EQ(GetFileSize(d + "/empty"), 0);
    std::string missing = d + "/missing";
    // The failure ends the process, so it is provoked in a child. The report carries the failed
    // condition and the source file as well as the message.
    ExpectReport(InChild([&] { GetFileSize(missing); }), "f.is_open()", "Utility.cpp",
                 "Unable to open file \"" + missing + "\"");
}

TEST(WholeFiles, ReadFileSplitsAtNewlinesOnly) {
    // The second field is the result with empty lines kept, the third with them dropped. Only
    // lines of length zero are dropped: one holding just blanks or a carriage return has content.
    // The case with a NUL gives its length explicitly, since a string built from the bare literal
    // would end at the NUL.
    struct Case {
        std::string bytes;
        std::vector<std::string> all, non_empty;
    } cases[] = {
        {"", {}, {}},
        {"a\nb\n", {"a", "b"}, {"a", "b"}},
        {"a\nb", {"a", "b"}, {"a", "b"}},  // a last line without newline counts
        {"a\n\nb\n", {"a", "", "b"}, {"a", "b"}},
        {"\n\n\n", {"", "", ""}, {}},
        {"x\r\ny \t\n", {"x\r", "y \t"}, {"x\r", "y \t"}},  // a carriage return is part of the line
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}, {std::string("n\0ul", 4)}},
    };
    std::string d = TestDir("read_file");
    for (const auto& c : cases) {
        WriteBytes(d + "/f", c.bytes);
        // A leftover entry shows whether ReadFile replaces the list or appends to it; it has to
        // replace it, even for an empty file.
        std::vector<std::string> lines{"stale"};
        ReadFile(d + "/f", lines, false);
        EXPECT_EQ(lines, c.all);
        lines = {"stale"};
        ReadFile(d + "/f", lines, true);
        EXPECT_EQ(lines, c.non_empty);
    }
}

TEST(WholeFiles, ReadFileOfAMissingFileEndsWithItsOwnLine) {
    std::string missing = TestDir("read_missing") + "/none.txt";
    RunResult r = InChild([&] {
        std::vector<std::string> lines;
        ReadFile(missing, lines, false);
    });
    // Unlike GetFileSize, ReadFile ends with exit status 1 and one plain line on standard error,
    // with no condition or source file in it.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open file \"" + missing + "\"\n");
    EXPECT_EQ(r.out, "");
}

TEST(WholeFiles, WriteFileWritesEachLineWithANewlineAndTruncates) {
    std::string d = TestDir("write_file");
    // Longer than what is written next, so any part of the old file that survived would show up
    // after the new lines.
    WriteBytes(d + "/f", std::string(500, 'o'));
    WriteFile(d + "/f", {"a", "", "b c", "x\r"});
    EXPECT_EQ(ReadBytes(d + "/f"), "a\n\nb c\nx\r\n");
    WriteFile(d + "/f", {});
    EXPECT_EQ(ReadBytes(d + "/f"), "");
    std::vector<std::string> back;
    WriteFile(d + "/g", {"one", "", "three"});
    // Read back with empty lines kept; with true as the last argument the middle entry would be
    // lost and the round trip would fail.
    ReadFile(d + "/g", back, false);
    EXPECT_EQ(back, (std::vector<std::string>{"one", "", "three"}));
}

TEST(WholeFiles, WriteFileFailuresEndWithItsOwnLine) {
    std::string d = TestDir("write_fail");
    std::string uncreatable = d + "/missing_dir/out.txt";
    RunResult r = InChild([&] { WriteLines(uncreatable, 3); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create file \"" + uncreatable + "\"\n");
    EXPECT_EQ(r.out, "");

    // 200 lines of 100 bytes against a limit of 8 blocks (4096 bytes): the writes fail, and the
    // failure must not pass for success.
    std::string limited = d + "/limited.txt";
    // A buffered stream may accept lines and fail only when it is flushed, so success can't be
    // judged from the insertions alone. By default, writing past the limit also raises SIGXFSZ,
    // which would kill the child; status 1 with a message requires that the signal not be fatal
    // there.
    r = InChild([&] { WriteLines(limited, 200); }, "", 8);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create file \"" + limited + "\"\n");
    EXPECT_EQ(r.out, "");

    // The control case: 40 lines of 100 bytes stay below 4096, so the limit itself does not cause
    // the failure above.
    r = InChild([&] { WriteLines(d + "/fits.txt", 40); }, "", 8);  // 4000 bytes fit
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "written\n");
    EXPECT_EQ(ReadBytes(d + "/fits.txt").size(), 4000u);
}

TEST(WholeFiles, ReadFileListTakesEntriesFromTheListsDirectory) {
    std::string d = TestDir("file_list");
    MakeDir(d + "/lists");
    // Six lines, two of them empty, give four names. The relative ones get the directory of the
    // list file in front, not the working directory, while those starting with '/' or '\' stay as
    // they are.
    WriteBytes(d + "/lists/names.txt", "a.txt\n\nsub/b.txt\n/abs/c.txt\n\\rooted\n\n");
    std::vector<std::string> names{"stale"};
    ReadFileList(d + "/lists/names.txt", names);
    EXPECT_EQ(names, (std::vector<std::string>{d + "/lists/a.txt", d + "/lists/sub/b.txt", "/abs/c.txt", "\\rooted"}));

    // A list named without a directory leaves its entries as they are.
    RunResult r = InChild(
        [] {
            // The bare list name needs the child's working directory. The vector is filled in the
            // child's memory, so it is printed for the test to compare.
            std::vector<std::string> listed{"stale"};
            ReadFileList("names.txt", listed);
            PrintList(listed);
        },
        d + "/lists");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[a.txt]\n[sub/b.txt]\n[/abs/c.txt]\n[\\rooted]\n");

    std::string missing = d + "/none.txt";
    ExpectReport(InChild([&] { ReadFileList(missing, names); }), "f.is_open()", "Utility.cpp",
                 "Unable to open file \"" + missing + "\"");
}

TEST(TempNames, FollowTheClockAndTheGenerator) {
    // Expected names worked out from the clock and one rand() value, with the generator's step
    // x = x * 1103515245 + 12345 and the characters (x >> 16) mod 36 in 0-9a-z.
    auto expected = [](unsigned int x) {
        // The arithmetic is unsigned and wraps at 2^32, which the names depend on. From x = 0 the
        // first step gives 12345, whose upper half is 0, hence '0'; the second gives 3554416254,
        // whose upper half 54236 is 20 mod 36, hence 'k'.
        std::string name = "tmp_";
        const char* chars = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 4; ++i) {
            x = x * 1103515245u + 12345u;
            name += chars[(x >> 16) % 36];
        }
        return name + ".tmp";
    };
    for (unsigned int seed : {1u, 2u, 99u}) {
        // Seeding, drawing and seeding again lets the test see the value of rand() that
        // TempFilename will draw next. Any other use of rand() between the second srand and the
        // call would break the prediction.
        srand(seed);
        unsigned int r = (unsigned int)rand();
        srand(seed);
        long long before = TimerSeconds();
        std::string name = TempFilename();
        long long after = TimerSeconds();
        EXPECT_TRUE(std::regex_match(name, std::regex("tmp_[0-9a-z]{4}\\.tmp"))) << name;
        bool matched = false;
        // The clock may tick during the call, so each second from before to after is tried. The
        // starting value is the time plus the random value, both as unsigned numbers.
        for (long long t = before; t <= after; ++t) matched |= name == expected((unsigned int)t + r);
        EXPECT_TRUE(matched) << name;
    }
}

// These routines report failure by returning false and leave the process running. The steps build
// on one another: the directory can be removed only after the rename has moved its single file
// out.
TEST(Directories, MakeRemoveRenameReportTheirSystemCalls) {
    std::string d = TestDir("dir_calls");
    EXPECT_TRUE(MakeDir(d + "/x"));
    EXPECT_FALSE(MakeDir(d + "/x"));  // exists
    EXPECT_FALSE(MakeDir(d + "/no/such"));
    WriteBytes(d + "/x/f", "1");
    EXPECT_FALSE(RemoveDir(d + "/x"));  // not empty
    EXPECT_TRUE(RenameFile(d + "/x/f", d + "/g"));
    EXPECT_FALSE(FileExists(d + "/x/f"));
    EXPECT_EQ(ReadBytes(d + "/g"), "1");
    EXPECT_FALSE(RenameFile(d + "/x/f", d + "/h"));
    EXPECT_TRUE(RemoveDir(d + "/x"));
    EXPECT_FALSE(RemoveDir(d + "/x"));
    EXPECT_TRUE(MakeDir(d + "/empty"));
    EXPECT_TRUE(RemoveFile(d + "/empty"));  // an empty directory goes like a file
    EXPECT_TRUE(RemoveFile(d + "/g"));
    EXPECT_FALSE(RemoveFile(d + "/g"));
}

// Names are appended to both lists, so "kept" survives. Links are sorted by what they point to,
// file_link with the files and dir_link with the directories; the dangling link and the fifo
// appear in neither list.
TEST(Directories, ListingFollowsLinksAndSkipsTheRest) {
    std::string d = TestDir("dir_list");
    MakeDir(d + "/t");
    MakeDir(d + "/t/sub");
    MakeDir(d + "/outside");
    WriteBytes(d + "/t/f1", "1");
    WriteBytes(d + "/t/\\x", "2");
    WriteBytes(d + "/outside/o", "3");
    // A relative link target is resolved from the directory that holds the link, so "f1" means
    // t/f1 and "../outside" leads out of t.
    ASSERT_EQ(symlink("f1", (d + "/t/file_link").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (d + "/t/dir_link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (d + "/t/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((d + "/t/fifo").c_str(), 0600), 0);
    std::vector<std::string> files{"kept"}, dirs{"kept"};
    ASSERT_TRUE(GetDirectoryList(d + "/t", files, dirs));
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"\\x", "f1", "file_link", "kept"}));
    EXPECT_EQ(Sorted(dirs), (std::vector<std::string>{"dir_link", "kept", "sub"}));

    // On failure, whether the path is missing or is a plain file, both lists must stay as they
    // were.
    std::vector<std::string> untouched_files{"a"}, untouched_dirs{"b"};
    EXPECT_FALSE(GetDirectoryList(d + "/none", untouched_files, untouched_dirs));
    EXPECT_FALSE(GetDirectoryList(d + "/t/f1", untouched_files, untouched_dirs));
    EXPECT_EQ(untouched_files, std::vector<std::string>{"a"});
    EXPECT_EQ(untouched_dirs, std::vector<std::string>{"b"});
}

// A tree whose entries try to lead the removal outside it: a link to an outside directory, a link
// to an outside file, entries named like rooted paths, and directories whose names end in '\'.
TEST(Directories, RecursiveRemovalStaysInsideTheTree) {
    std::string w = TestDir("rm_tree");
    MakeDir(w + "/outside");
    WriteBytes(w + "/outside/keep.txt", "keep");
    // The decoys sit where RelPath would lead a removal built on it. Joining "tree" and "\x" gives
    // "\x", which from the working directory is this file and not the entry in the tree; joining
    // "d\" and "y" gives "d\y", the file beside the directory.
    WriteBytes(w + "/\\x", "decoy in the working directory");
    WriteBytes(w + "/d\\y", "decoy beside d\\");
    MakeDir(w + "/tree");
    MakeDir(w + "/tree/sub");
    MakeDir(w + "/tree/sub/deeper");
    MakeDir(w + "/tree/e\\");
    WriteBytes(w + "/tree/sub/deeper/f", "f");
    WriteBytes(w + "/tree/sub/g", "g");
    WriteBytes(w + "/tree/\\x", "inside");
    WriteBytes(w + "/tree/e\\/y", "inside");
    // Inside the tree the same pair exists as two separate files, e\/y and e\y. Both have to go,
    // or the tree could not be removed.
    WriteBytes(w + "/tree/e\\y", "inside too");
    ASSERT_EQ(symlink("../outside", (w + "/tree/dir_link").c_str()), 0);
    ASSERT_EQ(symlink("../../outside/keep.txt", (w + "/tree/sub/file_link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (w + "/tree/dangling").c_str()), 0);
    MakeDir(w + "/d\\");
    WriteBytes(w + "/d\\/y", "inside d\\");

    // The returned closure holds its own copy of dir, since it runs after this lambda has
    // returned. The result is printed because it arises in the child.
    auto removeTree = [](const std::string& dir) {
        return [dir] { std::cout << (RemoveRecursiveDir(dir) ? "true" : "false") << std::endl; };
    };
    // The path is relative and the child runs in w, so a wrongly joined "\x" would hit the decoy
    // there instead of just failing.
    RunResult r = InChild(removeTree("tree"), w);
    EXPECT_EQ(r.out, "true\n") << r.err;
    EXPECT_FALSE(FileExists(w + "/tree"));
    EXPECT_FALSE(IsLink(w + "/tree"));
    r = InChild(removeTree("d\\"), w);
    EXPECT_EQ(r.out, "true\n") << r.err;
    EXPECT_FALSE(FileExists(w + "/d\\"));

    // The link target and both decoys must still have their contents; a successful return alone
    // would not show that.
    EXPECT_EQ(ReadBytes(w + "/outside/keep.txt"), "keep");
    EXPECT_EQ(ReadBytes(w + "/\\x"), "decoy in the working directory");
    EXPECT_EQ(ReadBytes(w + "/d\\y"), "decoy beside d\\");
}

TEST(Directories, RecursiveRemovalFailures) {
    std::string w = TestDir("rm_fail");
    EXPECT_FALSE(RemoveRecursiveDir(w + "/none"));

    // A link given as the tree is neither entered nor removed.
    MakeDir(w + "/target");
    WriteBytes(w + "/target/f", "f");
    ASSERT_EQ(symlink("target", (w + "/link").c_str()), 0);
    // The parent directory listing follows links, but removal must not: here the link, and the
    // file behind it, both stay.
    EXPECT_FALSE(RemoveRecursiveDir(w + "/link"));
    EXPECT_TRUE(IsLink(w + "/link"));
    EXPECT_EQ(ReadBytes(w + "/target/f"), "f");

    EXPECT_FALSE(RemoveRecursiveDir(w + "/target/f"));  // not a directory
    EXPECT_TRUE(FileExists(w + "/target/f"));

    // An entry that is neither file, link nor directory stays, and so does its directory.
    MakeDir(w + "/t");
    MakeDir(w + "/t/sub");
    ASSERT_EQ(mkfifo((w + "/t/sub/fifo").c_str(), 0600), 0);
    WriteBytes(w + "/t/sub/f", "f");
    // One entry that can't be removed makes the whole call return false, and the directories above
    // it remain because they are not empty. What becomes of the ordinary file beside the fifo is
    // left open here.
    EXPECT_FALSE(RemoveRecursiveDir(w + "/t"));
    EXPECT_TRUE(FileExists(w + "/t/sub/fifo"));
    EXPECT_TRUE(FileExists(w + "/t/sub"));

    // A plain tree goes entirely, the given path with a trailing separator included.
    MakeDir(w + "/plain");
    MakeDir(w + "/plain/a");
    WriteBytes(w + "/plain/a/b", "b");
    EXPECT_TRUE(RemoveRecursiveDir(w + "/plain/"));
    EXPECT_FALSE(FileExists(w + "/plain"));
}

TEST(ChildPrograms, ArgumentsReachTheProgramVerbatim) {
    std::string d = TestDir("call_args");
    // printf applies its format again for each further argument, so the twelve strings after the
    // first come back as one bracketed piece each. Were a shell involved, "$(echo no)" would
    // arrive as "no" and "*" as file names. The "\n" in the format is a backslash and a letter,
    // which printf itself turns into a newline.
    std::vector<std::string> args{"[%s]\\n", "two words", "'single'", "\"double\"", "a;b", "$(echo no)",
                                  "`echo no`", "*", "$HOME", "", "back\\slash", "|&><", "new\nline"};
    int status = CallProgram("/usr/bin/printf", args, "", d + "/out", "");
    EXPECT_EQ(status, 0);
    std::string expected;
    // Starts at 1 because args[0] is the format and is not printed.
    for (size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]\n";
    EXPECT_EQ(ReadBytes(d + "/out"), expected);

    // A bare name is looked up along PATH.
    status = CallProgram("printf", {"%s|%s", "a b", "*"}, "", d + "/out2", "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(d + "/out2"), "a b|*");
}

// The result is a wait status, not an exit code: the code sits in the high byte, so exit 3 gives 3
// << 8 = 768, and death by a signal shows in the low bits. Callers need the WIF macros or a shift
// before comparing with an exit code.
TEST(ChildPrograms, StatusesInTheFormOfSystem) {
    std::string d = TestDir("call_status");
    int status = CallProgram("/bin/sh", {"-c", "exit 3"}, "", "", "");
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(status, 3 << 8);
    EXPECT_EQ(CallProgram("false", {}, "", "", ""), 1 << 8);
    EXPECT_EQ(CallProgram("true", {}, "", "", ""), 0);

    status = CallProgram("/bin/sh", {"-c", "kill -TERM $$"}, "", "", "");
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // Programs that cannot be started count as children that exited with 127.
    std::string missing = d + "/no_such_program";
    // 127 << 8 is 32512, the same status as a program that itself exits with 127, so only the
    // message on standard error tells the two apart.
    EXPECT_EQ(CallProgram(missing, {}, "", "", d + "/err"), 127 << 8);
    EXPECT_EQ(ReadBytes(d + "/err"), "Unable to execute \"" + missing + "\"\n");
    EXPECT_EQ(CallProgram("no_such_program_anywhere", {"x"}, "", "", d + "/err"), 127 << 8);
    WriteBytes(d + "/not_executable", "#!/bin/sh\necho ran\n");
    EXPECT_EQ(CallProgram(d + "/not_executable", {}, "", d + "/out", d + "/err"), 127 << 8);
    // The script would have printed "ran", so the empty output shows that it was not handed to a
    // shell instead.
    EXPECT_EQ(ReadBytes(d + "/out"), "");
    EXPECT_EQ(CallProgram(d, {}, "", "", d + "/err"), 127 << 8);  // a directory
}

TEST(ChildPrograms, StandardStreamsGoToTheNamedFiles) {
    std::string d = TestDir("call_streams");
    WriteBytes(d + "/in", "line one\nline two\n");
    WriteBytes(d + "/out", std::string(300, 'o'));  // truncated
    EXPECT_EQ(CallProgram("cat", {}, d + "/in", d + "/out", ""), 0);
    EXPECT_EQ(ReadBytes(d + "/out"), "line one\nline two\n");

    // One command that writes to both streams, output first; the order matters for the shared file
    // below.
    const std::vector<std::string> both{"-c", "echo out; echo err >&2"};
    EXPECT_EQ(CallProgram("/bin/sh", both, "", d + "/o", d + "/e"), 0);
    EXPECT_EQ(ReadBytes(d + "/o"), "out\n");
    EXPECT_EQ(ReadBytes(d + "/e"), "err\n");
    // Without an output name, standard output follows standard error into its file.
    EXPECT_EQ(CallProgram("/bin/sh", both, "", "", d + "/e"), 0);
    // Both lines survive, in the order written, which requires the two streams to share one file
    // position. Opening the file twice would start both at 0, and "err" would overwrite "out".
    EXPECT_EQ(ReadBytes(d + "/e"), "out\nerr\n");

    // A redirection that cannot be made starts nothing.
    std::string none = d + "/missing_in";
    // The message about the input file lands in the error file, so standard error has to be
    // redirected before the input is opened. The command would create the file ran, whose absence
    // proves that it did not start.
    EXPECT_EQ(CallProgram("/bin/sh", {"-c", "echo ran > " + d + "/ran"}, none, "", d + "/e"), 127 << 8);
    EXPECT_EQ(ReadBytes(d + "/e"), "Unable to open file \"" + none + "\"\n");
    EXPECT_FALSE(FileExists(d + "/ran"));
    std::string bad_out = d + "/no_dir/out";
    EXPECT_EQ(CallProgram("/bin/sh", {"-c", "echo ran > " + d + "/ran"}, "", bad_out, d + "/e"), 127 << 8);
    EXPECT_EQ(ReadBytes(d + "/e"), "Unable to create file \"" + bad_out + "\"\n");
    EXPECT_FALSE(FileExists(d + "/ran"));
}

TEST(ChildPrograms, UnredirectedStreamsAreInherited) {
    RunResult r = InChild([] {
        // Run in a child so that the inherited streams are the captured ones. The status line
        // comes last because CallProgram waits for the program, and 1024 is 4 << 8.
        int status = CallProgram("/bin/sh", {"-c", "echo to out; echo to err >&2; exit 4"}, "", "", "");
        std::cout << "status " << status << std::endl;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "to out\nstatus 1024\n");
    EXPECT_EQ(r.err, "to err\n");
}

// CallOrvane looks beside the running program, in the directory that its path names.
RunResult Orvane(const std::string& programDir, const std::string& a1, const std::string& a2, const std::string& a3) {
    return InChild([&] {
        // cmd_dir is set in the child only, so later tests do not see the changed value. The
        // status is printed because it can't be returned across the process boundary.
        cmd_dir = programDir;
        int status = CallOrvane(a1, a2, a3);
        std::cout << "status " << status << std::endl;
    });
}

TEST(ChildPrograms, OrvaneRunsFromTheProgramsDirectory) {
    // The slash is added here because the program name is appended directly to cmd_dir. The
    // Executing line joins the arguments with blanks and no quotes, so the empty third one leaves
    // a trailing blank, while the program still receives it as a separate argument. That line must
    // be flushed before the program starts, or the program's output would come first in the
    // captured text.
    RunResult r = Orvane(std::string(BIN_DIR) + "/", "a b", "$(x);*", "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Executing \"" + BinPath("Orvane") + " a b $(x);* \"\n"
                     "Orvane received 3 arguments\n[a b]\n[$(x);*]\n[]\n"
                     "status 0\n");
    r = Orvane(std::string(BIN_DIR) + "/", "fail", "-", "'q'");
    // The child exits with 0 although the program failed, because CallOrvane returns the status
    // and does not end the process.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Executing \"" + BinPath("Orvane") + " fail - 'q'\"\n"
                     "Orvane received 3 arguments\n[fail]\n[-]\n['q']\n"
                     "status 768\n");  // exit code 3 in the high byte, left to the caller
}

TEST(ChildPrograms, OrvaneMissingBesideTheProgram) {
    // A program in a directory without the aligner: the aligner is looked for there.
    std::string d = TestDir("orvane_missing");
    RunResult r = Orvane(d + "/", "1", "2", "3");
    EXPECT_EQ(r.status, 0);
    // The command line is announced before the start is attempted, so it appears even when there
    // is no program. 32512 is 127 << 8, the status CallProgram gives for a program that cannot be
    // started.
    EXPECT_EQ(r.out, "Executing \"" + d + "/Orvane 1 2 3\"\nstatus 32512\n");
    EXPECT_EQ(r.err, "Unable to execute \"" + d + "/Orvane\"\n");
}

}  // namespace
