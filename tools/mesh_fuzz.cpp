// Loads every damaged mesh file of tests/support/MeshDamage through MeshSrc::load and MeshTgt::load,
// each in a child process with a time limit, and lists the files that crash, hang, lose the loaded
// mesh or load as something unsound, and (not counted as bad) those that load as an empty mesh.
//
//   mesh_fuzz [--seed N] [--stride N] [--flips N] [--every N] [--timeout SECONDS] [--jobs N]
//             [--memory MB] [--only TEXT] [--keep DIR]
//
// --jobs children run at once, each limited to --memory megabytes of address space (1024; of
// resident memory in sanitizer builds).
// --every N loads every N-th case only (1), a sample of every kind of damage; --only keeps the cases
// whose name contains TEXT; --keep writes each bad case's file into DIR.
// Exit status 1 when any case is bad.

#include "MeshDamage.h"
#include "ScratchDir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    DamageOptions options;
    double timeout = 10.0;
    int jobs = 8;
    std::size_t every = 1;
    long memory_mb = 1024;
    std::string only, keep;
    if (argc % 2 == 0) {
        std::cerr << "option " << argv[argc - 1] << " has no value\n";
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        try {
            if (flag == "--seed") options.seed = static_cast<unsigned>(std::stoul(value));
            else if (flag == "--stride") options.truncation_stride = std::max(1, std::stoi(value));
            else if (flag == "--flips") options.flips_per_file = std::stoi(value);
            else if (flag == "--timeout") timeout = std::stod(value);
            else if (flag == "--jobs") jobs = std::max(1, std::stoi(value));
            else if (flag == "--every") every = static_cast<std::size_t>(std::max(1, std::stoi(value)));
            else if (flag == "--memory") memory_mb = std::stol(value);
            else if (flag == "--only") only = value;
            else if (flag == "--keep") keep = value;
            else {
                std::cerr << "unknown option " << flag << "\n";
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "bad value for " << flag << ": " << value << "\n";
            return 2;
        }
    }
    if (!keep.empty()) std::filesystem::create_directories(keep);

    ScratchDir dir;
    const std::vector<MeshFileBytes> intact = intact_mesh_files();
    std::vector<MeshFileBytes> cases;
    std::size_t seen = 0;
    for (MeshFileBytes& f : damaged_mesh_files(options))
        if ((only.empty() || f.name.find(only) != std::string::npos) && seen++ % every == 0) cases.push_back(std::move(f));

    std::map<std::string, std::map<std::string, int>> tally;  // intact file -> verdict -> cases
    int bad = 0;
    auto finish = [&](std::size_t i, LoadVerdict v) {
        const MeshFileBytes& f = cases[i];
        std::string form;
        for (const MeshFileBytes& m : intact)
            if (f.name.compare(0, m.name.size() + 1, m.name + "_") == 0 && m.name.size() > form.size()) form = m.name;
        ++tally[form][verdict_name(v)];
        if (v == LoadVerdict::LoadedEmpty) std::cout << verdict_name(v) << " " << f.name << std::endl;
        if (v == LoadVerdict::Loaded || v == LoadVerdict::LoadedEmpty || v == LoadVerdict::Refused) return;
        ++bad;
        std::cout << verdict_name(v) << " " << f.name << std::endl;
        if (!keep.empty()) write_file(keep + "/" + f.name + f.filename.substr(f.filename.find('.')), f.bytes);
    };

    // Each case in a directory of its own, so that children running together never share a file.
    struct Running {
        std::size_t index;
        std::chrono::steady_clock::time_point deadline;
    };
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    while (next < cases.size() || !running.empty()) {
        while (next < cases.size() && static_cast<int>(running.size()) < jobs) {
            const std::string sub = dir.file(std::to_string(next));
            std::filesystem::create_directory(sub);
            write_file(sub + "/" + cases[next].filename, cases[next].bytes);
            const pid_t pid = start_load_child(sub + "/" + cases[next].filename, memory_mb);
            if (pid < 0) {
                std::cerr << "fork failed\n";
                return 2;
            }
            running[pid] = {next, std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout))};
            ++next;
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            const auto it = running.find(done);
            if (it == running.end()) continue;
            finish(it->second.index, verdict_of_status(status));
            std::filesystem::remove_all(dir.file(std::to_string(it->second.index)));
            running.erase(it);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto it = running.begin(); it != running.end();) {
            const bool over_memory = child_over_memory(it->first, memory_mb);
            if (now < it->second.deadline && !over_memory) {
                ++it;
                continue;
            }
            kill(it->first, SIGKILL);
            waitpid(it->first, &status, 0);
            finish(it->second.index, over_memory ? LoadVerdict::OutOfMemory : LoadVerdict::Hang);
            std::filesystem::remove_all(dir.file(std::to_string(it->second.index)));
            it = running.erase(it);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& form : tally) {
        std::cout << form.first << ":";
        for (const auto& v : form.second) std::cout << " " << v.first << " " << v.second;
        std::cout << "\n";
    }
    std::cout << cases.size() << " files, " << bad << " bad" << std::endl;
    return bad > 0 ? 1 : 0;
}
