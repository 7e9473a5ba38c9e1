// The tests' helpers that go through the POSIX shell and the Linux tools.
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/test_support.h"
#include "support/test_support_shell.h"

namespace tallowin::test {

// Wraps the path in single quotes and turns each quote inside into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string quote(const std::filesystem::path& p)
{
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

std::string shellLine(const std::string& commandLine, const std::filesystem::path& outFile,
                      const std::filesystem::path& errFile)
{
    // The parentheses make the redirections cover the whole command line, pipes and && included.
    // Input from /dev/null lets a command that reads standard input end instead of waiting.
    return "(" + commandLine + ") >" + quote(outFile) + " 2>" + quote(errFile) + " </dev/null";
}

// A command ended by a signal rather than by exiting gives -1.
int exitStatus(int systemResult) { return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1; }

std::filesystem::path unpackFixture(const std::string& gzName, const std::filesystem::path& dir)
{
    const auto from = sourceDir() / "tests/fixtures" / gzName;
    // stem drops only the last extension: "disk.img.gz" becomes dir/"disk.img".
    auto to = dir / std::filesystem::path(gzName).stem();
    const auto r = run("gzip -dc " + quote(from) + " > " + quote(to));
    if (r.status != 0)
        throw std::runtime_error("cannot unpack " + gzName + ": " + r.err);
    return to;
}

std::string sha256File(const std::filesystem::path& file)
{
    const auto r = run("sha256sum " + quote(file));
    // The first 64 characters of sha256sum's line are the hex digest; when the command fails, the
    // output is empty and so is the result.
    return r.out.substr(0, 64);
}

bool haveTool(const std::string& name)
{
    // command -v exits with a nonzero status when the name is not found; the name goes in
    // unquoted.
    return run("command -v " + name).status == 0;
}

bool isRoot() { return ::geteuid() == 0; }

}  // namespace tallowin::test
