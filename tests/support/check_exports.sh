#!/usr/bin/env bash
# Checks that a library module (kvcore64, or kvcore32) exports the foundation library
# by name: the basic types in the global namespace and the rest in build 13's namespace.
# KV_SIZE_T names size_t as nm spells it ("unsigned int" in the 32-bit module).
set -euo pipefail
lib="$1"
size_t_name="${KV_SIZE_T:-unsigned long}"
syms=$(nm -D --defined-only -C "$lib")
fail=0
for want in 'KTErrName(int)' 'ConvertErrorWIN(unsigned long)' 'KUValidatable::ErrorName() const' \
            "kvKorvelV13_99_99_99::Utils::NewKTPtr($size_t_name)" 'KCFixedStringBase::append(char const*)' \
            'kvKorvelV13_99_99_99::KUAtoi(char const*, int&)' 'kvKorvelV13_99_99_99::KC16BytesID::IsDefault() const' \
            'kvKorvelV13_99_99_99::KCVersion::ReadFromString(char const*)' \
            'kvKorvelV13_99_99_99::KURect<short>::Scale(double, double)' \
            'kvKorvelV13_99_99_99::PugiXML::KCPXMLSerializerReader::KCPXMLSerializerReader(pugi::xml_node)' \
            'kvKorvelV13_99_99_99::PugiXML::read_xml_from_string(std::basic_string_view<char, std::char_traits<char> >, pugi::xml_document&)' \
            'kvKorvelV13_99_99_99::PugiXML::write_xml_to_file(' 'kvKorvelV13_99_99_99::write_xml_to_desktop(' \
            'kvKorvelV13_99_99_99::FM::CreatePathRefFromString(char const*, kvKorvelV13_99_99_99::KTPathType*&, bool)' \
            'kvKorvelV13_99_99_99::FM::KCStPath::KCStPath(char const*, bool)' \
            'kvKorvelV13_99_99_99::FM::CreateSystemFolderPathRef(kvKorvelV13_99_99_99::KEFoldersDomain' \
            'kvKorvelV13_99_99_99::FM::GetPathToBundleMainExecutable(' \
            'kvKorvelV13_99_99_99::FM::ResolveWinShortcut(' \
            'kvKorvelV13_99_99_99::FM::CreateAFile(' 'kvKorvelV13_99_99_99::FM::KCStFileRead::KCStFileRead(' \
            'kvKorvelV13_99_99_99::FM::DuplicateFile(' 'kvKorvelV13_99_99_99::FM::CreateFolder(' \
            'kvKorvelV13_99_99_99::FM::KCStFolderIterator::GetFolderTree(' \
            'kvKorvelV13_99_99_99::FM::KCStFileWithDefaultValue::KCStFileWithDefaultValue(' ; do
  if ! grep -qF "$want" <<<"$syms"; then
    echo "missing export: $want"; fail=1
  fi
done
if grep -q 'kvKorvelV15_10_46' <<<"$syms"; then
  echo "build 15 symbols found in the build 13 module"; fail=1
fi
[ $fail -eq 0 ] && echo "$(basename "$lib") exports the foundation library"
exit $fail
