// SPDX-License-Identifier: MIT
#include "ProgramFile.h"

#include <cstdio>

// Reads version records and raw resources out of a program file without running it, and splits
// NIVRA_VERSION into numbers to compare them with. ReadVersionRecord fills its record in steps and
// sets Found last, so a return on the way leaves Found false even if Fixed is already filled.
// ManifestOf goes through ResourceOf, and the BuildVersion functions each parse the macro again
// through BuildQuad.
VersionRecord ReadVersionRecord(const std::string& file)
{
    VersionRecord record;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoA(file.c_str(), 0, size, data.data()))
        return record;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed)
        return record;
    // VerQueryValueA hands out pointers into data, which ends with this function, so the struct is
    // copied.
    record.Fixed = *fixed;
    struct Translation {
        WORD Language, CodePage;
    }* translation = nullptr;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length)
        || length < sizeof *translation)
        return record;
    char block[64];
    // Language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904b0\, to which the loop
    // adds each name.
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation->Language, translation->CodePage);
    for (const char* name :
         {"Comments", "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
          "LegalTrademarks", "OriginalFilename", "PrivateBuild", "ProductName", "ProductVersion", "SpecialBuild"}) {
        char* text = nullptr;
        if (VerQueryValueA(data.data(), (block + std::string(name)).c_str(), reinterpret_cast<void**>(&text), &length)
            && text)
            record.Strings[name] = text;
    }
    record.Found = true;
    return record;
}

std::vector<std::uint8_t> ResourceOf(const std::string& file, const wchar_t* name, const wchar_t* type)
{
    // Mapped as data, so none of the file's code runs; if loading fails, the result stays empty.
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    std::vector<std::uint8_t> bytes;
    if (HRSRC found = module ? FindResourceW(module, name, type) : nullptr) {
        const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
        if (data)
            bytes.assign(data, data + SizeofResource(module, found));
    }
    if (module)
        FreeLibrary(module);
    return bytes;
}

std::string ManifestOf(const std::string& file)
{
    const auto bytes = ResourceOf(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    return {bytes.begin(), bytes.end()};
}

namespace {

struct Quad {
    unsigned Part[4] = {};
};

Quad BuildQuad()
{
    Quad q;
    // Parsing stops at the first part that is missing, and the rest keep their zeros: "1.2" gives
    // 1, 2, 0, 0.
    std::sscanf(NIVRA_VERSION, "%u.%u.%u.%u", &q.Part[0], &q.Part[1], &q.Part[2], &q.Part[3]);
    return q;
}

} // namespace

std::string BuildVersion()
{
    const Quad q = BuildQuad();
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", q.Part[0], q.Part[1], q.Part[2], q.Part[3]);
    return text;
}

std::uint32_t BuildVersionMS()
{
    const Quad q = BuildQuad();
    return q.Part[0] << 16 | q.Part[1];
}

std::uint32_t BuildVersionLS()
{
    const Quad q = BuildQuad();
    return q.Part[2] << 16 | q.Part[3];
}
