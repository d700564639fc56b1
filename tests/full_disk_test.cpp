// End-to-end: a full disk never costs a file its old text. The report goes
// onto a small file system of the test's own, a tmpfs, an ext4 image on a
// loop device and an ext2 one, which cannot reserve room, filled up:
// whether FILE is replaced or written in place, or new, the run fails with
// the system's reason and every file is as it was. And a note file on a
// disk, and a FILE that is a mount point. These need root, to mount;
// without it they are skipped.

#include "cli_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::Cli;

namespace {

// A small file system mounted in a folder for one test, taken away after.
class SmallDisk {
  public:
    // Mount kind (tmpfs, ext4, or ext2, which cannot reserve room) at folder;
    // "", or why it cannot be.
    std::string mount(const fs::path& folder, const std::string& kind)
    {
        if (std::string missing = e2e::needs_root(); !missing.empty())
            return missing;
        folder_ = folder;
        fs::create_directories(folder);
        if (kind == "tmpfs") {
            // Its own mode, for a tmpfs's root is otherwise a sticky folder
            // open to all, where another user's file is not root's to write.
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
                return "cannot mount a tmpfs: " + std::string(strerror(errno));
            mounted_ = true;
            return "";
        }
        image_ = folder.string() + ".img";
        std::ofstream(image_).close();
        fs::resize_file(image_, 4 << 20);
        process::Result made =
            process::run_program("mkfs." + kind, {"-q", "-F", "-m", "0", image_.string()});
        if (made.status != 0)
            return "mkfs." + kind + ": " + made.err;
        process::Result attached =
            process::run_program("losetup", {"-f", "--show", image_.string()});
        if (attached.status != 0)
            return "cannot attach a loop device: " + attached.err;
        loop_ = attached.out.substr(0, attached.out.find('\n'));
        if (::mount(loop_.c_str(), folder.c_str(), kind.c_str(), 0, nullptr) != 0)
            return "cannot mount " + loop_ + ": " + std::string(strerror(errno));
        mounted_ = true;
        return "";
    }

    // Fill the file system until not a byte more fits.
    void fill()
    {
        std::FILE* out = std::fopen((folder_ / "filler").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::setvbuf(out, nullptr, _IONBF, 0);
        std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size())
            continue;
        while (std::fwrite("f", 1, 1, out) == 1)
            continue;
        std::fclose(out);
        sync();
    }

    ~SmallDisk()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
        if (!loop_.empty())
            process::run_program("losetup", {"-d", loop_});
        if (!image_.empty())
            fs::remove(image_);
    }

  private:
    fs::path folder_;
    fs::path image_;
    std::string loop_;
    bool mounted_ = false;
};

TEST_F(Cli, AFullDiskLeavesEveryFileAsItWas)
{
    // A report of many pages, larger than the block an old text takes.
    write("notes.jot", e2e::fixtures()[1].bytes);
    for (const std::string kind : {"tmpfs", "ext4", "ext2"}) {
        SCOPED_TRACE(kind);
        SmallDisk disk;
        fs::path mounted = folder_ / kind;
        if (std::string why = disk.mount(mounted, kind); !why.empty())
            GTEST_SKIP() << why;

        // A file to be replaced, one written in place through each way in
        // (a second link, a symbolic link, another user's file), and none
        // (by its name, through a link, through a chain of two).
        const std::string old_text = "the old text\n";
        for (const char* name : {"own.txt", "linked.txt", "theirs.txt"})
            std::ofstream(mounted / name) << old_text;
        fs::create_hard_link(mounted / "linked.txt", mounted / "second.txt");
        fs::create_symlink("own.txt", mounted / "link.txt");
        fs::create_symlink("made.txt", mounted / "nowhere.txt");
        fs::create_symlink("nowhere.txt", mounted / "chain.txt");
        ASSERT_EQ(chown((mounted / "theirs.txt").c_str(), e2e::NOBODY, e2e::NOBODY), 0);
        disk.fill();

        // Where room cannot be reserved (ext2), a file written in place is
        // written as the shell's > writes it; the user's own file, which
        // could not be replaced for want of room, is left whole.
        std::vector<std::string> outputs = {"own.txt", "new.txt", "nowhere.txt", "chain.txt"};
        if (kind != "ext2")
            outputs.insert(outputs.end(), {"linked.txt", "link.txt", "theirs.txt"});
        for (const std::string& output : outputs) {
            std::string path = (mounted / output).string();
            struct stat before {};
            stat(path.c_str(), &before);
            process::Result result = run({"-o", path, "notes.jot"});
            struct stat after {};
            stat(path.c_str(), &after);
            EXPECT_EQ(after.st_blocks, before.st_blocks)
                << output << ": the room reserved stays taken";
            EXPECT_EQ(result.status, 2) << output;
            EXPECT_EQ(result.err, "jotprint: cannot write the report to " + path +
                                      ": No space left on device\n");
            bool made = output == "new.txt" || output == "nowhere.txt" || output == "chain.txt";
            EXPECT_EQ(e2e::read_file(mounted / output), made ? "" : old_text) << output;
        }
        std::string names = listing(kind);
        for (const char* left : {".jotprint-", "new.txt", "made.txt"})
            EXPECT_EQ(names.find(left), std::string::npos) << names;
    }
}

TEST_F(Cli, ANoteFileOnADiskIsNeverWritten)
{
    // A note file can be a disk (here a loop device): by its own name or
    // another device file of it, through standard output too.
    if (std::string missing = e2e::needs_root(); !missing.empty())
        GTEST_SKIP() << missing;
    std::string image = (folder_ / "disk.img").string();
    std::string notes = e2e::sample();
    notes.resize(8192, '\0');
    write("disk.img", notes);
    process::Result attached = process::run_program("losetup", {"-f", "--show", image});
    if (attached.status != 0)
        GTEST_SKIP() << "cannot attach a loop device: " << attached.err;
    std::string loop = attached.out.substr(0, attached.out.find('\n'));
    struct stat device {};
    ASSERT_EQ(stat(loop.c_str(), &device), 0);
    ASSERT_EQ(mknod((folder_ / "alias").c_str(), S_IFBLK | 0600, device.st_rdev), 0);

    process::Result by_alias = run({"-o", "alias", loop});
    EXPECT_EQ(by_alias.status, 2);
    EXPECT_EQ(by_alias.err, "jotprint: cannot write the report to alias: it is the note file\n");
    options_.stdout_file = loop;
    options_.stdout_read_write = true;
    process::Result through_output = run({"-o", "-", loop});
    EXPECT_EQ(through_output.status, 2);
    EXPECT_EQ(through_output.err,
              "jotprint: cannot write to standard output: it is the note file\n");
    process::run_program("losetup", {"-d", loop});
    EXPECT_EQ(read("disk.img"), notes);
}

TEST_F(Cli, AFileThatIsAMountPointIsWrittenInPlace)
{
    // A file bind-mounted over another cannot be renamed over: it is
    // written in place.
    if (std::string missing = e2e::needs_root(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    write("shown.txt", "the old text\n");
    write("source.txt", "the source\n");
    std::string shown = (folder_ / "shown.txt").string();
    if (::mount((folder_ / "source.txt").c_str(), shown.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
    process::Result result = run({"-o", "shown.txt", "notes.jot"});
    std::string written = read("shown.txt");
    umount2(shown.c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(written, e2e::report_of(e2e::sample(), "notes.jot"));
    EXPECT_EQ(read("source.txt"), written) << "the file mounted there is the one written";
    EXPECT_EQ(listing().find(".jotprint-"), std::string::npos) << listing();
}

} // namespace
