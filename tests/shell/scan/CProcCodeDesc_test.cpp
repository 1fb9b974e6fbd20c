// tests/shell/scan/CProcCodeDesc_test.cpp: process-code descriptors: XML written (golden
// file) and read, overlays of several descriptions, the cycle-count list per processor
// model, external buffers, and the operations over the descriptors of one component.
#include "shell/scan/CProcCodeDesc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/shell/scan/ScanTestSupport.h"

using namespace kvKorvel;
using ProcessMemory::CProcCodeDesc;
using Buffer = CProcCodeDesc::SExternBuffDesc;

namespace {

// The descriptor of the golden file two_model_descriptor.xml.
CProcCodeDesc TwoModelDescriptor() {
    // Returns the descriptor that the golden file must match; the writing test compares its XML
    // with that file and the reading test compares what is read back with it, so a field changed
    // here must also change in two_model_descriptor.xml.
    CProcCodeDesc d;
    d.resType() = KCFourCC("DSPc");
    d.SetResID(40000);
    d.SetProcessFunctionName(KCFixedString<63>("EqProcess"));
    d.ProcessorFamily() = 2;  // PPC
    d.States() = 12;
    d.Coefs() = 34;
    d.InternalP() = 5;
    d.IdleInternalP() = 6;
    d.IdleCodeResID() = 7;
    d.NumInputs() = 3;
    d.NumSideChainInputs() = 1;
    d.NumOutputs() = 2;
    d.MaxSampleRate() = 192000;
    d.MIDIInput() = true;
    // CanRunOn holds one cycle count per model of the family, indexed by model number, and -1
    // marks a model the code cannot run on. Here only models 0 and 5 are runnable, so the written
    // form carries two CanRunOn elements.
    d.CanRunOn() = {0, -1, -1, -1, -1, 1500};  // Generic, 604e
    // The first buffer sets both flags, so both its cyclic and DRAM elements are written; the
    // second sets none, so neither element is written.
    d.ExternalReq() = {Buffer(KCFourCC("Xmem"), 4096, 2, Buffer::kCyclic | Buffer::kDRAM, 16),
                       Buffer(KCFourCC("Ymem"), 128, 0, 0, 0)};
    return d;
}

// Reads into a copy of d, so passing an already filled descriptor overlays the new elements on it.
// A parse failure is reported with the text, but ReadFromXML still runs, on an empty element.
// every is passed on and chooses between reading every CanRunOn element or only the first.
CProcCodeDesc ReadXml(const char* xml, CProcCodeDesc d = CProcCodeDesc(), bool every = false) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml)) << xml;
    d.ReadFromXML(doc.document_element(), every);
    return d;
}

}  // namespace

TEST(CProcCodeDesc, DefaultAndFilledDescriptorsWriteTheirGoldenForms) {
    pugi::xml_document written;
    TwoModelDescriptor().WriteToXML(written.append_child("ProcessCodeDescription"));
    pugi::xml_document golden;
    scantest::LoadGolden("two_model_descriptor.xml", golden);
    scantest::ExpectSameTree(golden.document_element(), written.document_element());

    pugi::xml_document defaults;
    // A default descriptor writes placeholder texts for its type and family, and its empty
    // CanRunOn and ExternalReq lists produce no elements at all.
    const pugi::xml_node node = CProcCodeDesc().WriteToXML(defaults.append_child("compProcCodeDesc"));
    EXPECT_STREQ(node.child_value("resType"), "????");
    EXPECT_STREQ(node.child_value("ProcessFunctionName"), "");
    EXPECT_STREQ(node.child_value("ProcessorFamily"), "Unknown Processor family");
    EXPECT_STREQ(node.child_value("MIDIInput"), "false");
    EXPECT_FALSE(node.child("CanRunOn"));
    EXPECT_FALSE(node.child("ExternalReq"));
}

TEST(CProcCodeDesc, ReadingTheGoldenForm) {
    pugi::xml_document golden;
    scantest::LoadGolden("two_model_descriptor.xml", golden);
    // A bundle's description: the first "CanRunOn" element only.
    CProcCodeDesc first;
    first.ReadFromXML(golden.document_element());
    CProcCodeDesc expected = TwoModelDescriptor();
    // Read without every, only the first CanRunOn element counts, and it yields just {0} instead
    // of the six-entry list.
    expected.CanRunOn() = {0};
    EXPECT_TRUE(first == expected);
    // 40000 does not fit a signed 16-bit number, so the file holds 40000 − 65536 = -25536; reading
    // keeps the low 16 bits and gives 40000 again.
    EXPECT_EQ(first.resID(), 40000);  // written -25536
    // A cache: every "CanRunOn" element, so the descriptor comes back whole.
    CProcCodeDesc every;
    every.ReadFromXML(golden.document_element(), true);
    EXPECT_TRUE(every == TwoModelDescriptor());
}

TEST(CProcCodeDesc, CycleCountsPerModel) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<int32_t> expected;
    };
    // Each CanRunOn element names models of the family and gives one count for all of them; the
    // list is padded with -1 up to the highest model named. For example, x86 "Pentium" is model 3,
    // giving {-1, -1, -1, 70}. A name unknown to the family, or a missing family, leaves the list
    // empty.
    const Case cases[] = {
        {"a model and its cycle count", "<D><ProcessorFamily>x86</ProcessorFamily><CanRunOn><CycleCount>70</CycleCount>"
                                        "<ProcessorSpecific>Pentium</ProcessorSpecific></CanRunOn></D>",
         {-1, -1, -1, 70}},
        {"no cycle count gives 0", "<D><ProcessorFamily>56k</ProcessorFamily><CanRunOn>"
                                   "<ProcessorSpecific>56300</ProcessorSpecific></CanRunOn></D>",
         {-1, -1, 0}},
        {"one count for several models", "<D><ProcessorFamily>PPC</ProcessorFamily><CanRunOn><CycleCount>9</CycleCount>"
                                          "<ProcessorSpecific>750</ProcessorSpecific><ProcessorSpecific>AnyPPC</ProcessorSpecific>"
                                          "</CanRunOn></D>",
         {9, -1, -1, -1, -1, -1, 9}},
        {"a model the family does not know", "<D><ProcessorFamily>PPC</ProcessorFamily><CanRunOn>"
                                             "<ProcessorSpecific>605</ProcessorSpecific><ProcessorSpecific>Pentium</ProcessorSpecific>"
                                             "</CanRunOn></D>",
         {}},
        {"no family, no models", "<D><CanRunOn><ProcessorSpecific>Generic</ProcessorSpecific></CanRunOn></D>", {}},
        {"second element ignored", "<D><ProcessorFamily>x86</ProcessorFamily>"
                                   "<CanRunOn><ProcessorSpecific>386</ProcessorSpecific></CanRunOn>"
                                   "<CanRunOn><ProcessorSpecific>486</ProcessorSpecific></CanRunOn></D>",
         {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadXml(c.xml).CopyCanRunOn(), c.expected);
    }
    // Models that are not runnable or not in the family are not written.
    CProcCodeDesc d;
    d.ProcessorFamily() = 1;
    d.CanRunOn() = {-1, 0, -1, 5};  // model 3 is beyond the 56k list
    pugi::xml_document doc;
    // Of the four entries only model 1 is written: models 0 and 2 hold -1 and model 3 lies outside
    // the 56k list. Its count of 0 writes no CycleCount element, which matches the reading side,
    // where a missing count gives 0.
    d.WriteToXML(doc.append_child("D"));
    int written = 0;
    for (pugi::xml_node n : doc.document_element().children("CanRunOn")) {
        ++written;
        EXPECT_STREQ(n.child_value("ProcessorSpecific"), "56000");
        EXPECT_FALSE(n.child("CycleCount"));
    }
    EXPECT_EQ(written, 1);
}

TEST(CProcCodeDesc, OverlaysKeepWhatTheNextDescriptionLacks) {
    const CProcCodeDesc base = ReadXml(
        "<D><resType>DSPc</resType><ProcessFunctionName>Base</ProcessFunctionName><States>4</States>"
        "<ProcessorFamily>x86</ProcessorFamily><MIDIInput>yes</MIDIInput>"
        "<ExternalReq><memSpace>Xmem</memSpace><theSize>10</theSize></ExternalReq>"
        "<ExternalReq><memSpace>Ymem</memSpace><theSize>20</theSize></ExternalReq></D>");
    ASSERT_EQ(base.CopyExternalReq().size(), 2u);
    // Passing base makes this an overlay: elements absent from the second text keep the base's
    // values, and those present replace them, even when their text is malformed.
    const CProcCodeDesc overlaid = ReadXml(
        "<D><Coefs>8</Coefs><ExternalReq><memSpace>Zmem</memSpace><theSize>30</theSize><cyclic/></ExternalReq>"
        "<DSPCode resID=\"-1\"/><IdleDSPCode/><NumOutputs>abc</NumOutputs></D>",
        base);
    EXPECT_EQ(overlaid.resType(), KCFourCC("DSPc"));
    EXPECT_STREQ(overlaid.ProcessFunctionName().c_str(), "Base");
    EXPECT_EQ(overlaid.States(), 4u);
    EXPECT_EQ(overlaid.Coefs(), 8u);
    // The family comes from the base's "x86" text.
    EXPECT_EQ(overlaid.ProcessorFamily(), 3);
    EXPECT_TRUE(overlaid.MIDIInput());
    EXPECT_EQ(overlaid.resID(), 65535);       // the DSPCode attribute, low 16 bits
    EXPECT_EQ(overlaid.IdleCodeResID(), 0);   // attribute missing
    EXPECT_EQ(overlaid.NumOutputs(), 0u);     // not a number
    // The buffers of the second description replace those of the first.
    const std::vector<Buffer> expected = {Buffer(KCFourCC("Zmem"), 30, 0, Buffer::kCyclic, 0)};
    EXPECT_EQ(overlaid.CopyExternalReq(), expected);
    // A MIDIInput element with another text switches it off; a family name in other case is no family.
    const CProcCodeDesc off = ReadXml("<D><MIDIInput>on</MIDIInput><ProcessorFamily>X86</ProcessorFamily></D>", base);
    EXPECT_FALSE(off.MIDIInput());
    // "X86" differs in case from "x86", so the family becomes 0 instead of keeping the base's 3.
    EXPECT_EQ(off.ProcessorFamily(), 0);
}

TEST(CProcCodeDesc, ExternalBuffers) {
    struct Case {
        const char* xml;
        Buffer expected;
    };
    const Case cases[] = {
        {"<B><memSpace>Xmem</memSpace><theSize>64</theSize><accessCount>3</accessCount><cyclic/><DRAM/><memAlign>8</memAlign></B>",
         Buffer(KCFourCC("Xmem"), 64, 3, 3, 8)},
        {"<B><DRAM/></B>", Buffer(KCFourCC("????"), 0, 0, 2, 0)},
        {"<B><memSpace>\"P</memSpace><theSize>4294967295</theSize></B>", Buffer(KCFourCC("????"), 4294967295u, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        Buffer b;
        b.ReadFromXML(doc.document_element());
        EXPECT_TRUE(b == c.expected);
        pugi::xml_document again;
        b.WriteToXML(again.append_child("B"));
        Buffer back;
        back.ReadFromXML(again.document_element());
        EXPECT_TRUE(back == b);
    }
    // Both flags: two empty elements before "memAlign".
    pugi::xml_document doc;
    Buffer(KCFourCC("Xmem"), 1, 2, 3, 4).WriteToXML(doc.append_child("B"));
    std::vector<std::string> names;
    for (pugi::xml_node n : doc.document_element().children()) names.push_back(n.name());
    // Flags 3 are cyclic and DRAM together, and their empty elements must sit between accessCount
    // and memAlign; this catches any reordering of the writes.
    EXPECT_EQ(names, (std::vector<std::string>{"memSpace", "theSize", "accessCount", "cyclic", "DRAM", "memAlign"}));
    // Reading never clears a flag.
    Buffer flagged(KCFourCC("Xmem"), 1, 2, 3, 4);
    pugi::xml_document none;
    ASSERT_TRUE(none.load_string("<B><theSize>9</theSize></B>"));
    flagged.ReadFromXML(none.document_element());
    // No cyclic or DRAM element was present, yet flags keep 3, while theSize is replaced by 9.
    EXPECT_EQ(flagged.flags, 3u);
    EXPECT_EQ(flagged.theSize, 9u);
}

TEST(CProcCodeDesc, CopiesAreDeepAndEqualityLooksAtEveryMember) {
    const CProcCodeDesc a = TwoModelDescriptor();
    CProcCodeDesc b = a;
    // Changing b's buffer must leave a's untouched, which shows that the copy made its own buffer
    // list.
    b.ExternalReq()[1].memAlign = 4;
    EXPECT_EQ(a.CopyExternalReq()[1].memAlign, 0u);
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    b.CanRunOn().push_back(-1);  // the lists are compared element by element
    EXPECT_FALSE(a == b);
    b = a;
    b.SetProcessFunctionName(b.ProcessFunctionName());  // self-assignment keeps the name
    EXPECT_STREQ(b.ProcessFunctionName().c_str(), "EqProcess");
    b.MIDIInput() = false;
    EXPECT_TRUE(a != b);
}

TEST(CProcCodeDesc, ProcessorQueries) {
    CProcCodeDesc d;
    d.ProcessorFamily() = 2;
    SProcessorType p(9, 9);
    int32_t cycles = -7;
    // With an empty CanRunOn list nothing is runnable, and the failing queries leave p as it was.
    EXPECT_FALSE(d.GetFirstRunnableProcessor(p));
    EXPECT_FALSE(d.GetProcessorChoice(SProcessorType(2, 0), p, cycles));
    EXPECT_TRUE(p == SProcessorType(9, 9));

    // Models 2 (40 cycles) and 4 (0 cycles) can run. The first runnable model is the lowest index,
    // 2, and a count of 0 still counts as runnable; only -1 excludes a model.
    d.CanRunOn() = {-1, -1, 40, -1, 0};
    ASSERT_TRUE(d.GetFirstRunnableProcessor(p));
    EXPECT_TRUE(p == SProcessorType(2, 2));

    struct Case {
        SProcessorType wanted;
        bool found;
        SProcessorType chosen;
        int32_t cycles;
    };
    // A runnable model that is asked for is chosen exactly. Model 3 holds -1 and would fall back
    // to model 0, which also holds -1 here. Model 9 lies beyond the list, and family 3 is not the
    // descriptor's family, so both fail.
    const Case cases[] = {
        {SProcessorType(2, 2), true, SProcessorType(2, 2), 40},
        {SProcessorType(2, 4), true, SProcessorType(2, 4), 0},
        {SProcessorType(2, 3), false, {}, 0},   // model 0 cannot run either
        {SProcessorType(2, 9), false, {}, 0},
        {SProcessorType(3, 2), false, {}, 0},   // another family
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.model);
        SProcessorType chosen;
        int32_t n = -99;
        EXPECT_EQ(d.GetProcessorChoice(c.wanted, chosen, n), c.found);
        if (c.found) {
            EXPECT_TRUE(chosen == c.chosen);
            EXPECT_EQ(n, c.cycles);
        }
    }
    d.CanRunOn()[0] = 15;  // model 0 is the fallback
    ASSERT_TRUE(d.GetProcessorChoice(SProcessorType(2, 3), p, cycles));
    EXPECT_TRUE(p == SProcessorType(2, 0));
    EXPECT_EQ(cycles, 15);

    // Each size fits 32 bits, but 4e9 + 1e9 = 5e9 exceeds 2^32, so the total must be summed in 64
    // bits.
    d.ExternalReq() = {Buffer(KCFourCC("X"), 4000000000u, 0, 0, 0), Buffer(KCFourCC("Y"), 1000000000u, 0, 0, 0)};
    EXPECT_EQ(d.GetTotalExternalMemory(), 5000000000ull);
    // Setting index 3 on a two-element list grows it to four, and the gap at index 2 is a default
    // Buffer.
    d.SetExternBuffer(3, Buffer(KCFourCC("Zmem"), 7, 0, 0, 0));
    ASSERT_EQ(d.CopyExternalReq().size(), 4u);
    EXPECT_TRUE(d.CopyExternalReq()[2] == Buffer());
    EXPECT_EQ(d.CopyExternalReq()[3].theSize, 7u);
}

TEST(CProcCodeDesc, OperationsOverTheDescriptorsOfAComponent) {
    // Each descriptor has family 3, an idle ID equal to its resID plus 100, and one Xmem buffer
    // whose size equals the resID, so the run description shows which descriptor was taken.
    auto make = [](uint16_t resID, std::vector<int32_t> counts) {
        CProcCodeDesc d;
        d.ProcessorFamily() = 3;
        d.SetResID(resID);
        d.IdleCodeResID() = static_cast<uint16_t>(resID + 100);
        d.CanRunOn() = counts;
        d.NumInputs() = 3;
        d.NumSideChainInputs() = 1;
        d.ExternalReq() = {Buffer(KCFourCC("Xmem"), resID, 2, 1, 8)};
        return d;
    };
    ProcessMemory::ProcCodeDescList list = {make(1, {10}), make(2, {-1, -1, 20}), make(3, {30, -1, -1, 31})};

    // Only the descriptor with resID 2 changes; the idle ID 103 belongs to the third descriptor (3
    // + 100).
    ProcessMemory::SetInternalPForResID(list, 2, 77);
    ProcessMemory::SetIdleInternalPForIdleResID(list, 103, 88);
    EXPECT_EQ(list[1].InternalP(), 77u);
    EXPECT_EQ(list[0].InternalP() + list[2].InternalP(), 0u);
    EXPECT_EQ(list[2].IdleInternalP(), 88u);

    SProcessorType chosen;
    int32_t cycles = 0;
    // Exactly model 2: the second descriptor, although the first could run on model 0.
    ASSERT_TRUE(ProcessMemory::ReportProcessor(list, SProcessorType(3, 2), chosen, cycles));
    EXPECT_TRUE(chosen == SProcessorType(3, 2));
    EXPECT_EQ(cycles, 20);
    // Model 1 nowhere: the last descriptor whose choice succeeds (the third, model 0).
    ASSERT_TRUE(ProcessMemory::ReportProcessor(list, SProcessorType(3, 1), chosen, cycles));
    EXPECT_TRUE(chosen == SProcessorType(3, 0));
    EXPECT_EQ(cycles, 30);
    // No descriptor is of family 2, so nothing is reported.
    EXPECT_FALSE(ProcessMemory::ReportProcessor(list, SProcessorType(2, 0), chosen, cycles));

    ASSERT_TRUE(ProcessMemory::ReportLowestFirstRunnable(list, 3, chosen));
    EXPECT_TRUE(chosen == SProcessorType(3, 0));
    ProcessMemory::ProcCodeDescList later = {make(1, {-1, -1, -1, 5}), make(2, {-1, -1, 20})};
    // Here the first descriptor's lowest runnable model is 3 and the second's is 2; the lowest
    // over the whole list wins, whatever the order.
    ASSERT_TRUE(ProcessMemory::ReportLowestFirstRunnable(later, 3, chosen));
    EXPECT_TRUE(chosen == SProcessorType(3, 2));
    EXPECT_FALSE(ProcessMemory::ReportLowestFirstRunnable(later, 1, chosen));

    ProcessMemory::SProcCodeRunDesc run;
    // Unlike ReportProcessor, which prefers an exact match, this takes the first descriptor whose
    // choice succeeds. The first descriptor falls back to model 0 (10 cycles), even though the
    // third can run model 3 itself.
    ASSERT_TRUE(ProcessMemory::FillRunDescription(list, SProcessorType(3, 3), run));
    EXPECT_EQ(run.resID, 1);  // the first descriptor succeeds through model 0
    EXPECT_TRUE(run.processor == SProcessorType(3, 0));
    EXPECT_EQ(run.cycleCount, 10);
    EXPECT_EQ(run.numInputs, 3u);
    // The main inputs are the inputs less the side-chain inputs: 3 − 1 = 2.
    EXPECT_EQ(run.numMainInputs, 2u);
    EXPECT_EQ(run.idleCodeResID, 101);
    ASSERT_EQ(run.buffers.size(), 1u);
    EXPECT_EQ(run.buffers[0].memSpace, KCFourCC("Xmem"));
    // The buffer size is 1 because make used resID 1 as the size; theSize becomes size and
    // memAlign becomes alignment.
    EXPECT_EQ(run.buffers[0].size, 1u);
    EXPECT_EQ(run.buffers[0].accessCount, 2u);
    EXPECT_EQ(run.buffers[0].flags, 1u);
    EXPECT_EQ(run.buffers[0].alignment, 8u);
    list[0].NumSideChainInputs() = 0;
    ASSERT_TRUE(ProcessMemory::FillRunDescription(list, SProcessorType(3, 3), run));
    EXPECT_EQ(run.numMainInputs, 0u);  // no side chain: no main-input count
    // No descriptor is of family 1, so no run description is filled.
    EXPECT_FALSE(ProcessMemory::FillRunDescription(list, SProcessorType(1, 0), run));
}
