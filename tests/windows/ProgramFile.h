// SPDX-License-Identifier: MIT
// What a program file says of itself, read as Explorer and the loader read it: its
// version record and its manifest, and any resource's bytes.
#pragma once

#include "Win32.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct VersionRecord {
    bool Found = false;
    VS_FIXEDFILEINFO Fixed{};
    // The record's strings in its first language, by name; only those it has.
    std::map<std::string, std::string> Strings;
};

VersionRecord ReadVersionRecord(const std::string& file);

// The bytes of the resource `name` of `type` in `file`; none if it has none.
std::vector<std::uint8_t> ResourceOf(const std::string& file, const wchar_t* name, const wchar_t* type);

// The manifest the loader reads (resource 1 of RT_MANIFEST), as text.
std::string ManifestOf(const std::string& file);

// The version the build was made as (NIVRA_VERSION) in four numbers, 1.2.3.4, a part
// left out being 0, and as the fixed part of a version record holds them.
std::string BuildVersion();
std::uint32_t BuildVersionMS();
std::uint32_t BuildVersionLS();
