// tests/foundation/FM/KCStFolderIterator_test.cpp: folder walks, filters, sorted and ordered
// lists, order files and folder trees.
#include "foundation/FM/KCStFolderIterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/FM/FileOperations.h"
#include "foundation/FM/KCStFile.h"
#include "tests/foundation/FM/FileTestRoot.h"

namespace {

using namespace kvKorvel;
using namespace kvKorvel::FM;
namespace fs = std::filesystem;

using FMFolderListing = kvtest::FileTestRoot;

// Reaches the protected helpers of the iterator class.
struct Order : KCStFolderIterator {
    using KCStFolderIterator::OrderItemsInFolder;
    using KCStFolderIterator::ReadItemOrderFromIstream;
};

std::vector<std::string> Leaves(const std::vector<KCStPath>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.GetLeaf().c_str());
    return out;
}

std::vector<std::string> Texts(const std::vector<KCFixedString<255>>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) out.push_back(n.c_str());
    return out;
}

using V = std::vector<std::string>;

// FindFirstFolderItem opens a walk and hands back the first item. FindNextFolderItem advances it.
// When either call returns eFMEndOfFolder, the iterator handle has already been set back to null.
TEST_F(FMFolderListing, HandleWalk) {
    fs::create_directory(Host("empty"));
    // The handle starts as a non-null sentinel, so the check below proves that the call on an
    // empty folder writes nullptr itself.
    void* it = reinterpret_cast<void*>(1);
    KTPathType* item = nullptr;
    EXPECT_EQ(FindFirstFolderItem(Path("empty").GetPathRef(), it, item), eFMEndOfFolder);
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(item, nullptr);
    Write("file.txt", "");
    // A regular file, a null reference and a missing path all give the same code, eFMIsNotAFolder.
    EXPECT_EQ(FindFirstFolderItem(Path("file.txt").GetPathRef(), it, item), eFMIsNotAFolder);
    EXPECT_EQ(FindFirstFolderItem(nullptr, it, item), eFMIsNotAFolder);
    EXPECT_EQ(FindFirstFolderItem(Path("none").GetPathRef(), it, item), eFMIsNotAFolder);
    // Disposing a handle that is already null still returns eNoErr.
    EXPECT_EQ(DisposeFolderIterator(it), eNoErr);

    // No filter applies at this level, so the dot file and the subfolder must both appear in the
    // walk.
    Write("three/a", "");
    Write("three/.b", "");
    fs::create_directory(Host("three/c"));
    // A set is used because the walk's order is not asserted, only which items it contains.
    std::set<std::string> seen;
    ASSERT_EQ(FindFirstFolderItem(Path("three").GetPathRef(), it, item), eNoErr);
    int r = eNoErr;
    while (r == eNoErr) {
        KCFixedString<1023> text;
        // Each item belongs to the caller. It is disposed on every pass before FindNextFolderItem
        // fills the pointer again.
        GetPathAsString(item, text);
        seen.insert(text.c_str());
        DisposePathRef(item);
        r = FindNextFolderItem(it, item);
    }
    EXPECT_EQ(r, eFMEndOfFolder);
    EXPECT_EQ(it, nullptr);
    // Path("three") names C:\t\three here, so items come back as full paths with backslash
    // separators.
    EXPECT_EQ(seen, (std::set<std::string>{"C:\\t\\three\\a", "C:\\t\\three\\.b", "C:\\t\\three\\c"}));

    // A walk left early is freed by DisposeFolderIterator.
    ASSERT_EQ(FindFirstFolderItem(Path("three").GetPathRef(), it, item), eNoErr);
    // A walk abandoned after its first item still holds an open handle, which only
    // DisposeFolderIterator releases and nulls.
    DisposePathRef(item);
    EXPECT_EQ(DisposeFolderIterator(it), eNoErr);
    EXPECT_EQ(it, nullptr);
}

TEST_F(FMFolderListing, IteratorObject) {
    fs::create_directory(Host("empty"));
    KCStPath item;
    {
        // The constructor already tries to fetch the first item, so GetError reports the empty
        // folder before any GetNextFolderItem call is made.
        KCStFolderIterator walk(Path("empty"));
        EXPECT_EQ(walk.GetError(), eFMEndOfFolder);
        EXPECT_FALSE(walk.GetNextFolderItem(item));
    }
    {
        Write("file.txt", "");
        KCStFolderIterator walk(Path("file.txt"));
        EXPECT_EQ(walk.GetError(), eFMIsNotAFolder);
        EXPECT_FALSE(walk.GetNextFolderItem(item));
        // IsFolderEmpty answers true for something that is not a folder, whether it is a file or a
        // missing path.
        EXPECT_TRUE(KCStFolderIterator::IsFolderEmpty(Path("file.txt"), EveryThing()));
        EXPECT_TRUE(KCStFolderIterator::IsFolderEmpty(Path("none"), EveryThing()));
    }
    Write("three/a", "");
    Write("three/b", "");
    Write("three/c", "");
    KCStFolderIterator walk(Path("three"));
    EXPECT_TRUE(walk.IsValid());
    std::set<std::string> seen;
    // The object reads one item ahead. The third call still returns true, but GetError already
    // shows eFMEndOfFolder after it, and only the fourth call returns false.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(walk.GetNextFolderItem(item));
        seen.insert(item.GetLeaf().c_str());
        EXPECT_EQ(walk.GetError(), i < 2 ? eNoErr : eFMEndOfFolder);
    }
    EXPECT_FALSE(walk.GetNextFolderItem(item));
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(KCStFolderIterator::IsFolderEmpty(Path("three"), EveryThing()));
    // IsFolderEmpty counts only items the filter accepts: three files under OnlyFolders count as
    // empty.
    EXPECT_TRUE(KCStFolderIterator::IsFolderEmpty(Path("three"), OnlyFolders()));
}

// Each row gives the expected answer of each filter for one path. Every filter is checked against
// the same set of paths.
TEST_F(FMFolderListing, Filters) {
    fs::create_directory(Host("folder"));
    fs::create_directory(Host("folder.zip"));
    Write("pack.zip", "");
    // The upper-case extension shows that FoldersOrZips matches "zip" by case: pack.ZIP is
    // rejected while pack.zip passes.
    Write("pack.ZIP", "");
    Write(".DS_Store", "");
    Write("plain.txt", "");
    struct Case {
        const char* rel;
        bool folders, files, foldersOrZips, notHidden;
    } cases[] = {
        {"folder", true, false, true, true},
        {"folder.zip", true, false, true, true},
        {"pack.zip", false, true, true, true},
        {"pack.ZIP", false, true, false, true},
        {".DS_Store", false, true, false, false},
        {"plain.txt", false, true, false, true},
        {"missing", false, true, false, true},
    };
    // The missing path gets files=true, so OnlyFiles accepts whatever is not a folder, including
    // paths that do not exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        KCStPath p = Path(c.rel);
        // EveryThing and the base FileFilterFunctor accept every row, even the missing path.
        EXPECT_TRUE(EveryThing()(p));
        EXPECT_TRUE(FileFilterFunctor()(p));
        EXPECT_EQ(OnlyFolders()(p), c.folders);
        EXPECT_EQ(OnlyFiles()(p), c.files);
        EXPECT_EQ(FoldersOrZips()(p), c.foldersOrZips);
        EXPECT_EQ(EverythingButMacHidden()(p), c.notHidden);
    }
    // A shortcut to a folder is not followed: no folder.
    KCStPath folder = Path("folder");
    // CreatePathRefCopy gives a fresh reference for the link location. TakeOver below then makes
    // linkPath its owner.
    KTPathType* link = Path("link.lnk").CreatePathRefCopy();
    ASSERT_EQ(CreateFileSystemLink(folder.GetPathRef(), eOpenOrCreate, link, ""), eNoErr);
    KCStPath linkPath;
    linkPath.TakeOver(link);
    EXPECT_FALSE(OnlyFolders()(linkPath));
    EXPECT_TRUE(OnlyFiles()(linkPath));
#if KV_BUILD == 13
    // Built only when KV_BUILD is 13. Extension matching ignores case, must match the whole
    // extension, and rejects a folder named .zip. With no extension argument, plain.txt is
    // rejected.
    EXPECT_TRUE(OnlyFilesWithExtension("TXT")(Path("plain.txt")));
    EXPECT_FALSE(OnlyFilesWithExtension("tx")(Path("plain.txt")));
    EXPECT_FALSE(OnlyFilesWithExtension("zip")(Path("folder.zip")));
    EXPECT_FALSE(OnlyFilesWithExtension()(Path("plain.txt")));
#endif
}

TEST_F(FMFolderListing, RecursiveListing) {
    Write("top.txt", "");
    Write("A/a1.txt", "");
    Write("A/a2.txt", "");
    Write("A/deep/d.txt", "");
    Write("B/b.txt", "");
    std::vector<KCStPath> flat;
    // Path("") names the fixture root itself. A depth of 0 lists only its direct items, so A and B
    // appear but not their contents.
    KCStFolderIterator::GetFilePathVectorFromFolder(Path(""), EveryThing(), flat, 0, false);
    V top = Leaves(flat);
    EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), (std::set<std::string>{"top.txt", "A", "B"}));

    // Depth 1: each sub-folder's own items follow right after its entry; deeper ones do not.
    std::vector<KCStPath> all;
    KCStFolderIterator::GetFilePathVectorFromFolder(Path(""), EveryThing(), all, 1, false);
    V leaves = Leaves(all);
    // Seven items: top.txt, A, B, a1.txt, a2.txt, deep and b.txt. The file deep/d.txt lies at
    // depth 2 and is left out.
    ASSERT_EQ(leaves.size(), 7u);
    for (const char* folder : {"A", "B"}) {
        SCOPED_TRACE(folder);
        // "at" is the index of the folder's own entry. The ASSERT_LE keeps at + count a valid
        // index before its children are read.
        size_t at = std::find(leaves.begin(), leaves.end(), folder) - leaves.begin();
        size_t count = std::string(folder) == "A" ? 3 : 1;
        ASSERT_LE(at + count, leaves.size() - 1);
        for (size_t i = 1; i <= count; ++i)
            EXPECT_TRUE(Path(std::string(folder) + "/" + leaves[at + i]).IsExist()) << leaves[at + i];
    }

    std::vector<KCStPath> files;
    // OnlyFiles drops A and B. Sorting is by leaf across folders, which gives a1, a2, b, top
    // regardless of where each file lives.
    KCStFolderIterator::GetFilePathVectorFromFolderSortByName(Path(""), OnlyFiles(), files, 1, false, true);
    EXPECT_EQ(Leaves(files), (V{"a1.txt", "a2.txt", "b.txt", "top.txt"}));
}

TEST_F(FMFolderListing, SortByName) {
    Write("s/b.txt", "");
    Write("s/C.txt", "");
    Write("s/_u.txt", "");
    Write("s/a.b.c", "");
    std::vector<KCStPath> out;
    KCStFolderIterator::GetFilePathVectorFromFolderSortByName(Path("s"), EveryThing(), out, 0, false, false);
    // The last argument false gives a case-insensitive order: '_' (95) sorts before 'a' (97), and
    // "b" sorts before "C" once both are lower case.
    EXPECT_EQ(Leaves(out), (V{"_u.txt", "a.b.c", "b.txt", "C.txt"}));
    out.clear();
    KCStFolderIterator::GetFilePathVectorFromFolderSortByName(Path("s"), EveryThing(), out, 0, false, true);
    // With true, the sort compares raw bytes: 'C' (67) comes before '_' (95), which comes before
    // 'a' (97).
    EXPECT_EQ(Leaves(out), (V{"C.txt", "_u.txt", "a.b.c", "b.txt"}));
    // Entries already in the list are sorted with the new ones.
    std::vector<KCStPath> more{Path("zz"), Path("0")};
    KCStFolderIterator::GetFilePathVectorFromFolderSortByName(Path("s"), EveryThing(), more, 0, false, false);
    // Paths already in the vector are sorted together with the new ones by leaf. "0" (48) goes
    // first and "zz" goes last.
    EXPECT_EQ(Leaves(more), (V{"0", "_u.txt", "a.b.c", "b.txt", "C.txt", "zz"}));
}

TEST_F(FMFolderListing, OrderFile) {
    Write("o/a.txt", "");
    Write("o/m.txt", "");
    Write("o/z.txt", "");
    Write("o/order.yaml", "List Order:\n  - z.txt\n  - a.txt\n  - missing.txt\n");
    // "kept" shows that entries already in the vector stay in front and the folder's items are
    // appended after them.
    std::vector<KCStPath> out{Path("kept")};
    EXPECT_EQ(KCStFolderIterator::GetFilePathVectorFromFolderWithSettingsFile(Path("o"), EveryThing(), out,
                                                                             "order.yaml", false),
              eNoErr);
    // Names in the order file come first, in its order. missing.txt matches nothing and is
    // skipped, and m.txt follows in name order. The order file itself is left out when the build
    // under test is 15 and listed last otherwise.
    if (kvtest::BuildUnderTest() == 15)
        EXPECT_EQ(Leaves(out), (V{"kept", "z.txt", "a.txt", "m.txt"}));
    else
        EXPECT_EQ(Leaves(out), (V{"kept", "z.txt", "a.txt", "m.txt", "order.yaml"}));

    // Without an order file, or with the order file filtered out, the name order stays.
    out.clear();
    // An order file that does not exist is not an error: the result is eNoErr with plain name
    // order.
    EXPECT_EQ(KCStFolderIterator::GetFilePathVectorFromFolderWithSettingsFile(Path("o"), EveryThing(), out,
                                                                             "none.yaml", false),
              eNoErr);
    EXPECT_EQ(Leaves(out), (V{"a.txt", "m.txt", "order.yaml", "z.txt"}));

    Write("o/order.yaml", "List Order: [z.txt, a.txt\n");  // not YAML
    out.clear();
    // An unclosed flow sequence fails the read with eFMReadFailed. The vector is still filled, in
    // name order.
    EXPECT_EQ(KCStFolderIterator::GetFilePathVectorFromFolderWithSettingsFile(Path("o"), OnlyFiles(), out,
                                                                             "order.yaml", false),
              eFMReadFailed);
    if (kvtest::BuildUnderTest() == 15)
        EXPECT_EQ(Leaves(out), (V{"a.txt", "m.txt", "z.txt"}));
    else
        EXPECT_EQ(Leaves(out), (V{"a.txt", "m.txt", "order.yaml", "z.txt"}));
}

TEST_F(FMFolderListing, NamesBeyondAscii) {
    Write("u/\xc3\xa9t\xc3\xa9.txt", "");
    Write("u/b.txt", "");
    Write("u/order.yaml", "List Order: [\"\xc3\xa9t\xc3\xa9.txt\"]\n");
    std::vector<KCStPath> out;
    // The quoted name in the order file is matched byte for byte against the leaf, so that file is
    // moved ahead of b.txt.
    KCStFolderIterator::GetFilePathVectorFromFolderWithSettingsFile(Path("u"), OnlyFiles(), out, "order.yaml", true);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(Leaves(out)[0], "\xc3\xa9t\xc3\xa9.txt");
    EXPECT_EQ(Leaves(out)[1], "b.txt");
    // IsFile shows that the listed path still names the real file on disk.
    EXPECT_TRUE(out[0].IsFile(false));
}

// Only "List Order" keys whose value is a sequence change the names. A later such document
// replaces an earlier one. Nested lists, maps and null become empty strings, and 7 becomes its
// text. A syntax error anywhere in the stream leaves the names untouched and returns
// eFMReadFailed.
TEST_F(FMFolderListing, ReadItemOrder) {
    struct Case {
        const char* name;
        const char* yaml;
        int code;
        V names;
    } cases[] = {
        {"one document", "List Order:\n  - Drums.wav\n  - Bass\n  - Keys.wav\n", eNoErr, {"Drums.wav", "Bass", "Keys.wav"}},
        {"a later document replaces", "List Order: [a]\n---\nList Order: [b, c]\n", eNoErr, {"b", "c"}},
        {"documents without the key change nothing", "List Order: [a]\n---\nOther: [b]\n---\n- c\n", eNoErr, {"a"}},
        {"other elements stay empty", "List Order: [a, [x], {k: v}, ~, 7]\n", eNoErr, {"a", "", "", "", "7"}},
        {"no sequence", "List Order: a\n", eNoErr, {"before"}},
        {"empty stream", "", eNoErr, {"before"}},
        {"syntax error", "List Order: [a, b\n", eFMReadFailed, {"before"}},
        {"syntax error in a later document", "List Order: [a]\n---\n{: [\n", eFMReadFailed, {"before"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector starts with one "before" entry, so each case shows whether the call replaced,
        // kept or cleared the names.
        std::vector<KCFixedString<255>> names(1);
        names[0] = "before";
        std::istringstream in(c.yaml);
        EXPECT_EQ(Order::ReadItemOrderFromIstream(in, names), c.code);
        EXPECT_EQ(Texts(names), c.names);
    }
    // A 300-character name is cut to 255 bytes, the capacity of KCFixedString<255>, and the read
    // still returns eNoErr.
    std::istringstream in("List Order: [" + std::string(300, 'x') + "]\n");
    std::vector<KCFixedString<255>> names;
    ASSERT_EQ(Order::ReadItemOrderFromIstream(in, names), eNoErr);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 255u);
}

// Listed leaves move to the front in list order, and unlisted items keep their original relative
// order after them. Unknown names take no slot. Matching is exact and case-sensitive, with no
// prefix match, and a repeated name is placed only once.
TEST_F(FMFolderListing, OrderItems) {
    struct Case {
        const char* name;
        V names;
        V expected;
    } cases[] = {
        {"named first, in order", {"d.txt", "b.txt"}, {"d.txt", "b.txt", "a.txt", "c.txt"}},
        {"unknown names do not advance", {"x", "c.txt", "y", "a.txt"}, {"c.txt", "a.txt", "b.txt", "d.txt"}},
        {"leaves compare exactly", {"B.txt", "b"}, {"a.txt", "b.txt", "c.txt", "d.txt"}},
        {"a name listed twice is skipped", {"c.txt", "a.txt", "c.txt", "d.txt"}, {"c.txt", "a.txt", "d.txt", "b.txt"}},
        {"no names", {}, {"a.txt", "b.txt", "c.txt", "d.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The items are rebuilt for each case because OrderItemsInFolder reorders the vector in
        // place.
        std::vector<KCStPath> items{Path("a.txt"), Path("b.txt"), Path("c.txt"), Path("d.txt")};
        std::vector<KCFixedString<255>> names;
        for (const auto& n : c.names) names.emplace_back(n.c_str());
        Order::OrderItemsInFolder(names, items);
        EXPECT_EQ(Leaves(items), c.expected);
    }
}

TEST_F(FMFolderListing, FolderTree) {
    Write("tree/f1.txt", "");
    Write("tree/Sub/x.txt", "");
    Write("tree/Sub/Y.txt", "");
    Write("tree/Sub/list.yaml", "List Order: [x.txt]\n");
    Write("tree/f3.txt", "");
    fs::create_directory(Host("tree/Empty"));
    Write("tree/list.yaml", "List Order: [f1.txt, Sub, f3.txt]\n");
    std::vector<SFolderItem> tree;
    // The top level follows tree/list.yaml. Empty is not listed there, so it follows the named
    // items.
    EXPECT_EQ(KCStFolderIterator::GetFolderTree(Path("tree"), EverythingButMacHidden(), tree, "list.yaml", false),
              eNoErr);
    V top;
    // Node names are base names without an extension: f1.txt appears as "f1".
    for (const auto& n : tree) top.push_back(n.name.c_str());
    if (kvtest::BuildUnderTest() == 15)
        EXPECT_EQ(top, (V{"f1", "Sub", "f3", "Empty"}));
    else
        EXPECT_EQ(top, (V{"f1", "Sub", "f3", "Empty", "list"}));
    ASSERT_GE(tree.size(), 4u);
    EXPECT_EQ(tree[0].folder, 0);
    // GetFolderTree leaves every id at -1. Numbering below shows SetIDsAndGetFlatFolderList
    // assigning them.
    EXPECT_EQ(tree[0].id, -1);
    EXPECT_STREQ(tree[0].path.GetPathString().c_str(), "C:\\t\\tree\\f1.txt");
    // The folder field is 1 for folder nodes and 0 for file nodes.
    EXPECT_EQ(tree[1].folder, 1);
    V sub;
    for (const auto& n : tree[1].children) sub.push_back(n.path.GetLeaf().c_str());
    // Below the top, names sort case-sensitively, then the folder's own order file applies.
    if (kvtest::BuildUnderTest() == 15)
        EXPECT_EQ(sub, (V{"x.txt", "Y.txt"}));
    else
        EXPECT_EQ(sub, (V{"x.txt", "Y.txt", "list.yaml"}));
    // Index 3 is Empty: a folder node that has no children.
    EXPECT_EQ(tree[3].folder, 1);
    EXPECT_TRUE(tree[3].children.empty());

    std::vector<SFolderItem> onlyFiles;
    KCStFolderIterator::GetFolderTree(Path("tree"), OnlyFiles(), onlyFiles, "list.yaml", false);
    // OnlyFiles removes every folder, so no node with folder 1 remains.
    for (const auto& n : onlyFiles) EXPECT_EQ(n.folder, 0) << n.name.c_str();
}

TEST_F(FMFolderListing, Numbering) {
    // Builds a node by hand with its path, base name and folder flag. Its children start empty.
    auto node = [this](int folder, const char* rel) {
        SFolderItem n;
        n.folder = folder;
        n.path = Path(rel);
        n.name = n.path.GetBase();
        return n;
    };
    std::vector<SFolderItem> tree{node(0, "f1"), node(1, "A"), node(0, "f3"), node(1, "B"), node(1, "C")};
    tree[1].children.push_back(node(0, "A/f2"));
    std::vector<KCStPath> files{Path("earlier")};
    int counter = 0;
    // Files take consecutive ids in depth-first order. A folder takes 50000 plus the counter when
    // it is reached: f1 gets 0, A gets 50001, A/f2 gets 1, f3 gets 2, and B and C both get 50003.
    KCStFolderIterator::SetIDsAndGetFlatFolderList(tree, files, counter);
    EXPECT_EQ(tree[0].id, 0);
    EXPECT_EQ(tree[1].id, 50001);
    EXPECT_EQ(tree[1].children[0].id, 1);
    EXPECT_EQ(tree[2].id, 2);
    EXPECT_EQ(tree[3].id, 50003);  // folders with no file between them share an id
    EXPECT_EQ(tree[4].id, 50003);
    EXPECT_EQ(counter, 3);
    // Files are appended in the same depth-first order after the entries already in the vector.
    // The counter ends at the file count, 3.
    EXPECT_EQ(Leaves(files), (V{"earlier", "f1", "f2", "f3"}));
}

// Host names that a Linux folder may hold but a Windows name cannot. Appended to the
// folder's path, "x\.." named the folder itself (so the tree walk recursed until it
// crashed) and "..\victim.txt" a file beside the folder (which a caller then deleted).
const char* const kNotWindowsNames[] = {
    "x\\..", "..\\victim.txt", "a\\b", "c:d", "q?", "s*", "l<t", "g>t", "p|q", "quote\"d", "bell\a", "\xFF\xFE",
};

// Each odd name is made as a file in d and as a folder in d/sub, so the walk, the recursive
// listing and the tree all meet them.
TEST_F(FMFolderListing, HostNamesThatAreNoWindowsNamesAreSkipped) {
    Write("victim.txt", "keep");
    Write("d/ok.txt", "");
    fs::create_directory(Host("d/sub"));
    for (const char* name : kNotWindowsNames) {
        SCOPED_TRACE(name);
        // The file is written with std::ofstream on the host path, outside the FM layer, because
        // these names cannot be formed as FM paths.
        std::ofstream(Host("d") / name) << "x";
        ASSERT_TRUE(fs::exists(Host("d") / name));
        fs::create_directory(Host("d/sub") / name);
    }
    const KCStPath folder = Path("d");

    void* it = nullptr;
    KTPathType* item = nullptr;
    std::set<std::string> walked;
    // TakeOver hands each item to p, which frees it when the loop body ends.
    for (int r = FindFirstFolderItem(folder.GetPathRef(), it, item); r == eNoErr; r = FindNextFolderItem(it, item)) {
        KCStPath p;
        p.TakeOver(item);
        walked.insert(p.GetLeaf().c_str());
    }
    EXPECT_EQ(walked, (std::set<std::string>{"ok.txt", "sub"}));

    std::vector<KCStPath> deep;
    // Even with a recursion depth of 20 only two items appear, because every entry inside sub is
    // skipped too.
    KCStFolderIterator::GetFilePathVectorFromFolderSortByName(folder, EveryThing(), deep, 20, false, true);
    EXPECT_EQ(Leaves(deep), (V{"ok.txt", "sub"}));
    std::vector<SFolderItem> tree;
    KCStFolderIterator::GetFolderTree(folder, EveryThing(), tree, "order.yaml", true);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_TRUE(tree[1].children.empty());

    // Every item is the folder plus exactly one element; deleting each one deletes only it.
    for (const auto& p : deep) {
        SCOPED_TRACE(p.GetPathString().c_str());
        // Both checks confirm that each listed path sits exactly one level below d.
        EXPECT_TRUE(folder.IsPathContained(p));
        EXPECT_TRUE(p.GetParent() == folder);
        if (p.IsFile(false)) {
            EXPECT_EQ(DeleteFileSystemObject(p), eNoErr);
        }
    }
    // The file beside d and every odd host name inside d still exist after the deletions.
    EXPECT_EQ(Read("victim.txt"), "keep");
    for (const char* name : kNotWindowsNames) EXPECT_TRUE(fs::exists(Host("d") / name)) << name;
}

// Two host links to their own folder made a tree walk run for ever; a folder already
// entered is not walked again.
TEST_F(FMFolderListing, WalksEnterEachFolderOnce) {
    Write("loop/f.txt", "");
    // self1 and self2 link back to loop itself, and up links to its parent, C:\t.
    fs::create_directory_symlink(".", Host("loop/self1"));
    fs::create_directory_symlink(".", Host("loop/self2"));
    fs::create_directory_symlink("..", Host("loop/up"));
    const KCStPath folder = Path("loop");

    std::vector<KCStPath> flat;
    // A depth of 30 leaves room for the links to be re-entered many times if walks did not stop at
    // folders already seen.
    KCStFolderIterator::GetFilePathVectorFromFolderSortByName(folder, EveryThing(), flat, 30, false, true);
    V leaves = Leaves(flat);
    // up names C:\t, whose loop is the folder the walk began in: listed, not walked again.
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "f.txt"), 1);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "self1"), 1);
    // "loop" appears once, reached through up.
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "loop"), 1);

    std::vector<SFolderItem> tree;
    // With a null order-file name, the tree is built in plain name order.
    KCStFolderIterator::GetFolderTree(folder, EveryThing(), tree, nullptr, true);
    V top;
    for (const auto& n : tree) top.push_back(n.name.c_str());
    EXPECT_EQ(top, (V{"f", "self1", "self2", "up"}));
    for (const auto& n : tree) {
        SCOPED_TRACE(n.name.c_str());
        if (n.name.compare("up") == 0) {
            // up names C:\t: its loop folder is the folder the walk began in.
            ASSERT_EQ(n.children.size(), 1u);
            // That child is a folder node whose children are empty, because its folder was already
            // entered.
            EXPECT_EQ(n.children[0].folder, 1);
            EXPECT_TRUE(n.children[0].children.empty());
        } else {
            EXPECT_TRUE(n.children.empty());
        }
    }
}

}  // namespace
