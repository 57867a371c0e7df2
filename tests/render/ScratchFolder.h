// SPDX-License-Identifier: MIT
// A fresh folder for one test of the real program: Root holds what the test keeps
// for itself (the program's complaints), Dir is where the program runs.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchFolder : public ::testing::Test {
protected:
    explicit ScratchFolder(const char* prefix) : Prefix(prefix) {}

    void SetUp() override
    {
        std::string base = (std::filesystem::path(::testing::TempDir()) / (Prefix + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(base.data()), nullptr) << std::strerror(errno);
        Root = base;
        Dir = Root / "work";
        std::filesystem::create_directory(Dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }

    std::filesystem::path Root, Dir;

private:
    std::string Prefix;
};
