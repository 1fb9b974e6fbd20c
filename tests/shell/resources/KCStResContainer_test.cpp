// tests/shell/resources/KCStResContainer_test.cpp: container holders, resource users and
// resource holders.
#include "shell/resources/KCStResContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/KTErrCodes.h"
#include "tests/shell/resources/ResourcesTestSupport.h"

using namespace kvKorvel;
using namespace kvrestest;

namespace {

class Holders : public ResourcesTest {
protected:
    // Four resources over three types are written in mixed order ("b" before "a"), so the key
    // listing below shows its own sort order.
    void SetUp() override {
        ResourcesTest::SetUp();
        bundle = MakeBundle("Holders");
        Write(Resources(bundle) / "TXT_" / "b", "bee");
        Write(Resources(bundle) / "TXT_" / "a", "ay");
        Write(Resources(bundle) / "AAA_" / "z", "zed");
        Write(Resources(bundle) / "XML_" / "1", "<R/>");
    }
    // Reads the container's statistics and returns its count of cached resource references, so
    // tests can see references being taken and released.
    uint64_t Cached(RM::KTResContainerRef c) {
        RM::SResContainerStatistics statistics;
        RM::GetResContainerStatistics(&statistics, c);
        return statistics.cachedReferences;
    }
    std::filesystem::path bundle;
};

}  // namespace

TEST_F(Holders, ContainerOpensSharesAndCloses) {
    const FM::KCStPath path = PathOf(bundle);
    RM::KTResContainerRef opened = nullptr;
    {
        RM::KCStResContainer first(path, 0, 0);
        ASSERT_TRUE(first.IsValid());
        opened = first.GetContainerRef();
        {
            // A second holder on the same path shares the already open container and raises its
            // use count to 2, instead of opening another one.
            RM::KCStResContainer second(path, 0, 0);
            ASSERT_TRUE(second.IsValid());
            EXPECT_EQ(first.GetContainerRef(), second.GetContainerRef());  // one open container
            EXPECT_EQ(RM::GetResContainerUseCount(first.GetContainerRef()), 2);
            RM::KCStRes held(second, Key("TXT_", "a"));
            EXPECT_EQ(held.GetError(), 0);
        }
        // The second holder's references went with it; the first one's container lives on.
        EXPECT_EQ(RM::GetResContainerUseCount(first.GetContainerRef()), 1);
        EXPECT_EQ(Cached(first.GetContainerRef()), 0u);
        RM::KCStRes again(first, Key("TXT_", "b"));
        EXPECT_EQ(again.GetError(), 0);
        // A holder's count covers only the references taken through it: 1 here, although "TXT_/a"
        // was also taken through the second holder.
        EXPECT_EQ(first.GetResRefCount(), 1u);
    }
    // The last holder's destruction closed the container, so the saved reference is no longer
    // valid.
    EXPECT_FALSE(RM::IsValidResContainer(opened));  // the last use closed it
}

TEST_F(Holders, FailedOpenClosesNothing) {
    Write(root.DriveC() / "file.txt", "x");
    // Opening a plain file fails with eRMInvalidNativeResContainer, and the failed holder then
    // rejects resource requests and keeps no references.
    RM::KCStResContainer holder(PathOf(root.DriveC() / "file.txt"), 0, 0);
    EXPECT_EQ(holder.GetError(), eRMInvalidNativeResContainer);
    EXPECT_FALSE(holder.IsValidSelf());
    EXPECT_EQ(holder.GetUserContainerHandle(), nullptr);  // no container-handle variable
    RM::KCStRes res(holder, Key("TXT_", "a"));
    EXPECT_NE(res.GetError(), 0);
    EXPECT_EQ(holder.GetResRefCount(), 0u);
    FM::KCStPath folder;
    // The holder passes its null handle on, so the folder lookup reports eMemNullPointer.
    EXPECT_EQ(holder.GetResourcesFolder(folder), eMemNullPointer);  // null handle passed on
}

TEST_F(Holders, WrappedContainerIsNotClosed) {
    RM::KTResContainerRef c = Open(bundle);
    {
        // Wrapping an already open reference releases the held resource when it goes out of scope
        // but leaves the container open.
        RM::KCStResContainer wrapped(c);
        EXPECT_TRUE(wrapped.IsValid());
        RM::KCStRes held(wrapped, Key("TXT_", "a"));
        EXPECT_EQ(Cached(c), 1u);
    }
    EXPECT_EQ(Cached(c), 0u);  // released through the user
    EXPECT_TRUE(RM::IsValidResContainer(c));
    RM::CloseResContainer(&c);
}

TEST_F(Holders, UserCopiesShareTheVariableNotTheReferences) {
    RM::KTResContainerRef c = Open(bundle);
    RM::KCResContainerUser user(&c);
    // Adding a null reference changes nothing: the count stays 0.
    user.AddResRef(nullptr);
    EXPECT_EQ(user.GetResRefCount(), 0u);
    pugi::xml_node root;
    // Fetching the XML resource through the user takes one cached reference, which is the 1
    // counted later.
    ASSERT_EQ(user.GetXMLResource(Key("XML_", "1"), root), 0);
    EXPECT_STREQ(root.name(), "R");
    {
        // A copy uses the same container variable but starts with no references. It compares
        // unequal to its source, while two copies compare equal.
        RM::KCResContainerUser copy(user);
        EXPECT_EQ(copy.GetUserContainerHandle(), c);
        EXPECT_EQ(copy.GetResRefCount(), 0u);
        EXPECT_FALSE(copy == user);
        RM::KCResContainerUser other(nullptr);
        other = user;
        EXPECT_TRUE(other == copy);
    }
    EXPECT_EQ(Cached(c), 1u);  // destroying the copies released nothing of the source's
    // After KeepAll, ReleaseAll leaves the reference cached, so the count stays at 1.
    user.KeepAll();
    user.ReleaseAll();
    EXPECT_EQ(Cached(c), 1u);  // kept at a count of 0
    RM::CloseResContainer(&c);
}

TEST_F(Holders, ResourceHolder) {
    RM::KTResContainerRef c = Open(bundle);
    {
        RM::KCStRes none;
        Utils::KCStMemObj bytes("old", 3);
        // A holder with no resource reports eRMInvalidResRef and leaves the destination's "old"
        // bytes as they were.
        EXPECT_EQ(none.CopyDataTo(bytes), eRMInvalidResRef);
        EXPECT_EQ(Text(bytes), "old");  // nothing copied
        EXPECT_EQ(none.Acquire(c, Key("TXT_", "b")), 0);
        // Acquire on a holder that already has a resource returns 0 but keeps "TXT_/b".
        EXPECT_EQ(none.Acquire(c, Key("TXT_", "a")), 0);  // holds one already: unchanged
        ASSERT_EQ(none.CopyDataTo(bytes), 0);
        EXPECT_EQ(Text(bytes), "bee");

        RM::KCStRes owned(c, Key("TXT_", "a"));
        EXPECT_EQ(owned.GetSize(), 2u);
        EXPECT_EQ(Text(owned.GetData(), owned.GetSize()), "ay");
        std::string text = "x";
        EXPECT_EQ(owned.GetDataAsString(text), 0);
        EXPECT_EQ(text, "ay");

        RM::KCStRes missing(c, Key("TXT_", "none"));
        EXPECT_NE(missing.GetError(), 0);
        EXPECT_FALSE(missing.IsValidSelf());
        std::string untouched = "keep";
        // A failed holder returns its own error from GetDataAsString and leaves the string
        // unchanged.
        EXPECT_EQ(missing.GetDataAsString(untouched), missing.GetError());
        EXPECT_EQ(untouched, "keep");
        // Only "none" and "owned" hold references; the missing key added none.
        EXPECT_EQ(Cached(c), 2u);
    }
    EXPECT_EQ(Cached(c), 0u);  // the owning holders released theirs
    RM::CloseResContainer(&c);
}

TEST_F(Holders, ResourceKeys) {
    RM::KCStResContainer holder(PathOf(bundle), 0, 0);
    ASSERT_TRUE(holder.IsValid());
    std::vector<KCResKey> keys;
    ASSERT_EQ(holder.GetAllResourceKeys(keys), 0);
    std::vector<std::string> names;
    for (const KCResKey& key : keys) names.push_back(std::string(key.type.c_str()) + "/" + key.id.c_str());
    // Keys come back sorted by type and then by id, whatever order the files were written in.
    EXPECT_EQ(names, (std::vector<std::string>{"AAA_/z", "TXT_/a", "TXT_/b", "XML_/1"}));

    std::vector<KCResKey> ofType;
    ASSERT_EQ(holder.GetResourceKeysOfType("TXT_", ofType), 0);
    EXPECT_EQ(ofType.size(), 2u);
    EXPECT_TRUE(holder.HasResource(Key("AAA_", "z")));
    FM::KCStPath path;
    EXPECT_EQ(holder.GetContainerPath(path), 0);
}
