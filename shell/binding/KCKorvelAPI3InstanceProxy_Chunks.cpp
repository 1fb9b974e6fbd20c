// shell/binding/KCKorvelAPI3InstanceProxy_Chunks.cpp: API3 operations that move state and
// descriptions as bulk data: chunks, presets and the XML resources a plug-in produces.
// Bulk data travels in the call record's payload, never inside the JSON text.
#include "shell/binding/API3ReplyReading.h"
#include "shell/binding/KCKorvelAPI3InstanceProxy.h"

KV_BEGIN_NAMESPACE

using namespace API3Reply;

int KCKorvelAPI3InstanceProxy::GetChunk(uint32_t chunkType, Utils::KCStMemObj& data, bool isSpecificChunk) {
    // The caller's memory object is the call's payload, so the chunk bytes travel there and not in
    // the JSON text; the chunk type goes as a four-character code.
    KCKorvelAPI3Call call("GetChunk", data, false);
    call.AddFourCCParam("chunk_type", chunkType);
    call.AddParam("is_specific_chunk", isSpecificChunk);
    return SendAPI3Call(call);
}

// Unlike GetChunk, the flag comes before the chunk type here. On a failed reply size keeps
// whatever the caller had; an OK reply without "chunk_size" yields 0.
int KCKorvelAPI3InstanceProxy::GetChunkSize(uint64_t& size, bool isSpecificChunk, uint32_t chunkType) {
    KCKorvelAPI3Call call("GetChunkSize", false);
    call.AddFourCCParam("chunk_type", chunkType);
    call.AddParam("is_specific_chunk", isSpecificChunk);
    const int status = SendAPI3Call(call);
    if (call.ReplyIsOK()) size = Unsigned(Member(call.ResultNode(), "chunk_size"), 0);
    return status;
}

int KCKorvelAPI3InstanceProxy::GetNumChunks(int32_t* count) {
    KCKorvelAPI3Call call("GetNumChunks", false);
    // The caller's int32_t is the call's binary area, four bytes long; a null pointer is passed on
    // as a zero-length area instead of being refused here.
    call.SetBinary(count, count ? sizeof *count : 0);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetPresetCompatibleSubComps(std::vector<uint32_t>& subComps) {
    KCKorvelAPI3Call call("GetPresetCompatibleSubComps", false);
    const int status = SendAPI3Call(call);
    if (!call.ReplyIsOK()) return status;
    jsonland::json_node& list = Member(call.ResultNode(), "sub_comps");
    // Codes are appended, so subComps is not cleared first; a failed reply, or a "sub_comps" that
    // is not an array, leaves the vector as it was.
    if (list.type() == jsonland::array_t) {
        for (jsonland::json_node& element : list.children()) subComps.push_back(FourCC(element));
    }
    return status;
}

int KCKorvelAPI3InstanceProxy::SetChunk(uint32_t chunkType, Utils::KCStMemObj& chunk) {
    // The chunk to set is the payload; only its type goes in the JSON parameters.
    KCKorvelAPI3Call call("SetChunk", chunk, false);
    call.AddFourCCParam("chunk_type", chunkType);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::LoadFactoryPresetByIndex(uint64_t presetIndex) {
    return CallAPI3WithUInt64("LoadFactoryPresetByIndex", "preset_index", presetIndex);
}

int KCKorvelAPI3InstanceProxy::GetProcessCodeManagerXML(Utils::KCStMemObj& xml) {
    // The XML comes back in the caller's memory object through the shared helper, as with the
    // other resource getters below.
    return CallAPI3WithMemObj("GetProcessCodeManagerXML", xml);
}

int KCKorvelAPI3InstanceProxy::GetPlugInCategories(Utils::KCStMemObj& data) {
    return CallAPI3WithMemObj("GetPlugInCategories", data);
}

int KCKorvelAPI3InstanceProxy::GetAlgXML(Utils::KCStMemObj& xml) { return CallAPI3WithMemObj("GetAlgXML", xml); }

int KCKorvelAPI3InstanceProxy::GetQXRFlags(Utils::KCStMemObj& data) { return CallAPI3WithMemObj("GetQXRFlags", data); }

int KCKorvelAPI3InstanceProxy::GetControlMappingResource(int32_t paramIndex, Utils::KCStMemObj& data) {
    // The mapping resource arrives in data as payload, while the parameter index is the only JSON
    // parameter.
    KCKorvelAPI3Call call("GetControlMappingResource", data, false);
    call.AddParam("param_index", paramIndex);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::LoadFactoryPresetByName(const char* presetName) {
    KCKorvelAPI3Call call("LoadFactoryPresetByName", false);
    call.AddParam("preset_name", presetName);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::LoadPresetByName(const char* presetSection, const char* presetName) {
    KCKorvelAPI3Call call("LoadPresetByName", true);
    call.AddParam("preset_section", presetSection);
    call.AddParam("preset_name", presetName);
    return SendAPI3Call(call);
}

int KCKorvelAPI3InstanceProxy::GetCurrentPresetName(KCFixedStringBase& presetName) {
    KCKorvelAPI3Call call("GetCurrentPresetName", false);
    const int status = SendAPI3Call(call);
    // presetName is written only when the reply is OK; otherwise it keeps what the caller had.
    if (call.ReplyIsOK()) Text(Member(call.ResultNode(), "preset_name"), presetName);
    return status;
}

int KCKorvelAPI3InstanceProxy::SaveCurrentPreset(bool saveAs) {
    return CallAPI3WithBool("SaveCurrentPreset", "save_as", saveAs);
}

uint64_t KCKorvelAPI3InstanceProxy::GetNumPresetsInSection(const char* section) {
    KCKorvelAPI3Call call("GetNumPresetsInSection", false);
    call.AddParam("section", section);
    SendAPI3Call(call);
    // The status is dropped: a failed call returns 0, which looks the same as an empty section or
    // a reply without "num_presets".
    if (!call.ReplyIsOK()) return 0;
    return Unsigned(Member(call.ResultNode(), "num_presets"), 0);
}

int KCKorvelAPI3InstanceProxy::GetPresetNameFromSectionByNum(const char* section, uint64_t presetNum,
                                                             KCFixedStringBase& presetName) {
    KCKorvelAPI3Call call("GetPresetNameFromSectionByNum", false);
    call.AddParam("section", section);
    call.AddParam("preset_num", presetNum);
    const int status = SendAPI3Call(call);
    // Reads the same "preset_name" key as GetCurrentPresetName and leaves presetName untouched on
    // failure.
    if (call.ReplyIsOK()) Text(Member(call.ResultNode(), "preset_name"), presetName);
    return status;
}

KV_END_NAMESPACE
