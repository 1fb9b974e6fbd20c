// tests/support/ChildProgram.cpp: a small program that the process tests start. It runs
// its arguments as a list of commands, in order:
//   print TEXT    writes TEXT and a line end to standard output
//   err TEXT      writes TEXT and a line end to standard error
//   bytes N       writes N letters (a to z, over and over) to standard output
//   zero          writes "ab", a zero byte and "cd" to standard output
//   sleep MS      waits MS milliseconds
//   env NAME      writes the value of the environment variable NAME (or "<unset>")
//   cwd           writes the current folder
//   touch PATH    creates the file PATH (empty)
//   args          writes every remaining argument as [argument] on its own line, and stops
//   exit N        ends with exit code N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string cmd = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        if (cmd == "print") {
            std::printf("%s\n", arg);
            ++i;
        } else if (cmd == "err") {
            std::fprintf(stderr, "%s\n", arg);
            ++i;
        } else if (cmd == "bytes") {
            long n = std::strtol(arg, nullptr, 10);
            for (long k = 0; k < n; ++k)
                std::putchar('a' + static_cast<int>(k % 26));
            ++i;
        } else if (cmd == "zero") {
            std::fwrite("ab\0cd", 1, 5, stdout);
        } else if (cmd == "sleep") {
            std::fflush(stdout);
            std::fflush(stderr);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(arg, nullptr, 10)));
            ++i;
        } else if (cmd == "env") {
            const char* v = std::getenv(arg);
            std::printf("%s\n", v ? v : "<unset>");
            ++i;
        } else if (cmd == "touch") {
            if (std::FILE* f = std::fopen(arg, "w"))
                std::fclose(f);
            ++i;
        } else if (cmd == "cwd") {
            std::printf("%s\n", std::filesystem::current_path().string().c_str());
        } else if (cmd == "args") {
            for (int k = i + 1; k < argc; ++k)
                std::printf("[%s]\n", argv[k]);
            break;
        } else if (cmd == "exit") {
            std::fflush(stdout);
            std::fflush(stderr);
            return static_cast<int>(std::strtol(arg, nullptr, 10));
        } else {
            std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
            return 99;
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return 0;
}
