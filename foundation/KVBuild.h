// foundation/KVBuild.h: which build of the foundation library this is, and its namespace.
//
// The library is compiled twice from one source tree. Build 15 (15.10.46) is compiled
// into the shell; build 13 (13.99.99.99) is exported by the library modules. The build
// system defines KV_BUILD to 13 or 15; code that differs between the builds tests
// KV_BUILD at compile time. Everything of the library except the basic types lives in
// the versioned namespace KV_NAMESPACE, so the two builds never share a symbol.
#pragma once

#ifndef KV_BUILD
#define KV_BUILD 15
#endif

#if KV_BUILD == 15
#define KV_NAMESPACE kvKorvelV15_10_46
#define KV_VERSION_TEXT "15.10.46"
#define KV_VERSION_MAJOR 15
#define KV_VERSION_MINOR 10
#define KV_VERSION_REVISION 46
#define KV_VERSION_STAGE 0
#elif KV_BUILD == 13
#define KV_NAMESPACE kvKorvelV13_99_99_99
#define KV_VERSION_TEXT "13.99.99.99"
#define KV_VERSION_MAJOR 13
#define KV_VERSION_MINOR 99
#define KV_VERSION_REVISION 99
#define KV_VERSION_STAGE 99
#else
#error "KV_BUILD must be 13 or 15"
#endif

#define KV_BEGIN_NAMESPACE namespace KV_NAMESPACE {
#define KV_END_NAMESPACE }

namespace KV_NAMESPACE {}
/// kvKorvel: the versioned namespace of the build being compiled, for code and tests
/// that are written once for both builds.
namespace kvKorvel = KV_NAMESPACE;
