// End-to-end: a full disk never costs a file its old text. The report goes
// onto a small file system of the test's own, a tmpfs, an ext4 image on a
// loop device, an ext2 one, which cannot reserve room, and a btrfs one,
// which copies on write, so that room reserved promises nothing, filled
// up: whether FILE is replaced or written in place, or new, the run fails
// with the system's reason and every file is as it was, unless FILE's room
// is certain. A piped note file of zeros is kept in a small TMPDIR. And a
// note file on a disk or seen through an overlay, and a FILE that is a
// mount point. These need root, to mount; without it they are skipped.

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
    // Mount kind (tmpfs, of size; ext4; ext2, which cannot reserve room; or
    // btrfs, which copies on write) at folder; "", or why it cannot be.
    std::string mount(const fs::path& folder, const std::string& kind,
                      const std::string& size = "1m")
    {
        if (std::string missing = e2e::needs_root(); !missing.empty())
            return missing;
        folder_ = folder;
        fs::create_directories(folder);
        if (kind == "tmpfs") {
            // Its own mode, for a tmpfs's root is otherwise a sticky folder
            // open to all, where another user's file is not root's to write.
            std::string options = "size=" + size + ",mode=0755";
            if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
                return "cannot mount a tmpfs: " + std::string(strerror(errno));
            mounted_ = true;
            return "";
        }
        bool btrfs = kind == "btrfs";
        if (std::string missing =
                e2e::needs_program("mkfs." + kind, btrfs ? "btrfs-progs" : "e2fsprogs");
            !missing.empty())
            return missing;
        image_ = folder.string() + ".img";
        std::ofstream(image_).close();
        fs::resize_file(image_,
                        btrfs ? 128 << 20 : 4 << 20); // btrfs's least, data and records mixed
        std::vector<std::string> options = {"-q", "-F", "-m", "0", image_.string()};
        if (btrfs)
            options = {"-q", "-f", "--mixed", image_.string()};
        process::Result made = process::run_program("mkfs." + kind, options);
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

// The file systems a full disk is tried on.
const char* const FULL_DISKS[] = {"tmpfs", "ext4", "ext2", "btrfs"};

// Lines of an old text, as many as asked.
std::string old_lines(int lines)
{
    std::string text;
    for (int line = 1; line <= lines; ++line)
        text += "old line " + std::to_string(line) + " of the file\n";
    return text;
}

TEST_F(Cli, AFullDiskLeavesEveryFileAsItWas)
{
    // A report of many pages, larger than the old text, which is larger
    // than a page of memory: a write in place could get that far.
    write("notes.jot", e2e::fixtures()[1].bytes);
    for (const std::string kind : FULL_DISKS) {
        SCOPED_TRACE(kind);
        SmallDisk disk;
        fs::path mounted = folder_ / kind;
        if (std::string why = disk.mount(mounted, kind); !why.empty())
            GTEST_SKIP() << why;

        // A file to be replaced, one written in place through each way in
        // (a second link, a symbolic link, another user's file), and none
        // (by its name, through a link, through a chain of two).
        const std::string old_text = old_lines(300);
        for (const char* name : {"own.txt", "linked.txt", "theirs.txt"})
            std::ofstream(mounted / name) << old_text;
        fs::create_hard_link(mounted / "linked.txt", mounted / "second.txt");
        fs::create_symlink("own.txt", mounted / "link.txt");
        fs::create_symlink("made.txt", mounted / "nowhere.txt");
        fs::create_symlink("nowhere.txt", mounted / "chain.txt");
        ASSERT_EQ(chown((mounted / "theirs.txt").c_str(), e2e::NOBODY, e2e::NOBODY), 0);
        disk.fill();

        for (const std::string output : {"own.txt", "linked.txt", "link.txt", "theirs.txt",
                                         "new.txt", "nowhere.txt", "chain.txt"}) {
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
            std::string left = e2e::read_file(mounted / output);
            std::string want = made ? "" : old_text;
            EXPECT_TRUE(left == want) << output << "\n" << fixture::first_difference(want, left);
        }
        std::string names = listing(kind);
        for (const char* left : {".jotprint-", "new.txt", "made.txt"})
            EXPECT_EQ(names.find(left), std::string::npos) << names;
    }
}

TEST_F(Cli, AFullDiskTakesAReportOverALongerFileOnlyWhereItsRoomIsCertain)
{
    // A file longer than the report, on a disk filled and then given back
    // a block, one with one link (which has no room for a temporary file)
    // and one with two: written in place where its room can be reserved
    // (tmpfs, ext4), refused with the old text whole where a reservation
    // promises nothing (btrfs) or cannot be made (ext2) and the free room
    // does not hold the report.
    write("notes.jot", e2e::fixtures()[1].bytes);
    const std::string report = e2e::report_of(e2e::fixtures()[1].bytes, "notes.jot");
    const std::string old_text = old_lines(1200);
    ASSERT_GT(old_text.size(), report.size());
    for (const std::string kind : FULL_DISKS) {
        SCOPED_TRACE(kind);
        SmallDisk disk;
        fs::path mounted = folder_ / kind;
        if (std::string why = disk.mount(mounted, kind, "2m"); !why.empty())
            GTEST_SKIP() << why;
        for (const char* name : {"one.txt", "two.txt", "freed.txt"})
            std::ofstream(mounted / name)
                << old_text.substr(0, name[0] == 'f' ? 1 : old_text.size());
        fs::create_hard_link(mounted / "two.txt", mounted / "second.txt");
        disk.fill();
        fs::remove(mounted / "freed.txt");
        sync();

        bool certain = (kind == "tmpfs" || kind == "ext4") &&
                       e2e::needs_linux_calls("fallocate").empty(); // none reserved without it
        for (const std::string output : {"one.txt", "two.txt"}) {
            std::string path = (mounted / output).string();
            process::Result result = run({"-o", path, "notes.jot"});
            EXPECT_EQ(result.status, certain ? 0 : 2) << output;
            EXPECT_EQ(result.err, certain ? ""
                                          : "jotprint: cannot write the report to " + path +
                                                ": No space left on device\n")
                << output;
            std::string left = e2e::read_file(mounted / output);
            std::string want = certain ? report : old_text;
            EXPECT_TRUE(left == want) << output << "\n" << fixture::first_difference(want, left);
        }
        EXPECT_EQ(listing(kind).find(".jotprint-"), std::string::npos) << listing(kind);
    }
}

TEST_F(Cli, APipedNoteFileOfZerosKeepsItsZerosAsHoles)
{
    // A pipe whose title of zeros reads on through 256 MiB of them into a
    // TMPDIR of 16 MiB: its zeros take no room, and the report is the one
    // the same bytes in a file give.
    {
        std::ofstream far(folder_ / "far.jot", std::ios::binary);
        fixture::NoteFileBuilder file;
        file.add_title_of_zeros({"text"});
        far << file.bytes();
        far.seekp(256 << 20);
        far << "Far away title" << '\0';
    }
    SmallDisk disk;
    if (std::string why = disk.mount(folder_ / "tmp", "tmpfs", "16m"); !why.empty())
        GTEST_SKIP() << why;
    options_.env["TMPDIR"] = (folder_ / "tmp").string();
    std::vector<std::string> limits = e2e::bounded(options_, 120);
    std::string command = "cat far.jot | exec";
    for (const std::string& word : limits)
        command += " " + word;
    process::Result piped = process::run_program(
        "sh", {"-c", command + " \"$0\" -o piped.txt /dev/stdin", process::binary()}, options_);
    EXPECT_EQ(piped.status, 0) << piped.err;
    process::Result file = process::run_program(
        "sh", {"-c", "exec \"$0\" -o file.txt /dev/stdin < far.jot", process::binary()}, options_);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(piped.err, file.err);
    EXPECT_NE(read("file.txt").find("Far away title"), std::string::npos);
    EXPECT_EQ(read("piped.txt"), read("file.txt"));
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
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

TEST_F(Cli, ANoteFileSeenThroughAnOverlayIsNeverWritten)
{
    // An overlay shows a file of its lower folder by another device, with
    // the same inode number and size: the note file by either name is
    // never the destination, nor the file standard output writes to.
    SmallDisk disk;
    if (std::string why = disk.mount(folder_ / "layers", "tmpfs", "4m"); !why.empty())
        GTEST_SKIP() << why;
    for (const char* part : {"lower", "upper", "work", "merged"})
        fs::create_directory(folder_ / "layers" / part);
    std::ofstream(folder_ / "layers/lower/n.jot", std::ios::binary) << e2e::sample();
    const std::string layers = (folder_ / "layers").string();
    const std::string options =
        "lowerdir=" + layers + "/lower,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
    const std::string merged = layers + "/merged";
    if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount an overlay here: " << strerror(errno);
    struct Case {
        std::string output, note_file;
        bool through_standard_output;
    };
    const Case cases[] = {
        {"layers/lower/n.jot", "layers/merged/n.jot", false},
        {"layers/merged/n.jot", "layers/lower/n.jot", false},
        {"-", "layers/merged/n.jot", true},
    };
    std::vector<process::Result> results;
    for (const Case& c : cases) {
        process::Options options = options_;
        if (c.through_standard_output)
            options.stdout_file = (folder_ / "layers/lower/n.jot").string();
        results.push_back(process::run({"-o", c.output, c.note_file}, options));
    }
    std::string upper = listing("layers/upper");
    umount2(merged.c_str(), MNT_DETACH);
    for (size_t k = 0; k < results.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(results[k].status, 2) << c.output;
        EXPECT_EQ(results[k].err, c.through_standard_output
                                      ? "jotprint: cannot write to standard output: it is the "
                                        "note file\n"
                                      : "jotprint: cannot write the report to " + c.output +
                                            ": it is the note file\n");
    }
    EXPECT_EQ(read("layers/lower/n.jot"), e2e::sample());
    EXPECT_EQ(upper, "") << "the note file was written through the overlay";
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
