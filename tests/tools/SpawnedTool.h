#pragma once

// A command-line tool run as built, its arguments passed as the bytes they are (no shell between), in
// a folder of the test's choice, with its standard streams captured.
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct SpawnedTool
{
    /** The exit status, -1 when the tool did not exit by itself (a signal: a crash or an abort). */
    int exitCode = -1;
    juce::String out, err;
    /** The standard streams as written. */
    juce::MemoryBlock outBytes, errBytes;

    /** Runs program in folder with the arguments; standard input is inputPath (default /dev/null). A
        tool still running after timeoutSeconds is killed (exit status -1). */
    static SpawnedTool run (const char* program, const std::vector<std::string>& arguments, const juce::File& folder,
                            const char* inputPath = "/dev/null", int timeoutSeconds = 60)
    {
        const auto out = folder.getChildFile (".out"), err = folder.getChildFile (".err");
        std::vector<std::string> words{"timeout", "-k", "5", std::to_string (timeoutSeconds), program};
        words.insert (words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, inputPath, O_RDONLY | O_NONBLOCK, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto previous = juce::File::getCurrentWorkingDirectory();
        folder.setAsCurrentWorkingDirectory();
        pid_t child = -1;
        const int spawned = posix_spawnp (&child, "timeout", &actions, nullptr, argv.data(), environ);
        previous.setAsCurrentWorkingDirectory();
        posix_spawn_file_actions_destroy (&actions);

        SpawnedTool run;
        int status = 0;
        // timeout exits with 124 after killing the tool, and with 128 + the signal of a tool a
        // signal ended (a crash or an abort): neither counts as the tool's exit status.
        if (spawned == 0 && waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) != 124 && WEXITSTATUS (status) < 128)
            run.exitCode = WEXITSTATUS (status);
        out.loadFileAsData (run.outBytes);
        err.loadFileAsData (run.errBytes);
        run.out = out.loadFileAsString();
        run.err = err.loadFileAsString();
        out.deleteFile();
        err.deleteFile();
        return run;
    }
};
