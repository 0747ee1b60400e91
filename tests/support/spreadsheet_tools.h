#pragma once
// Independent readers and writers of spreadsheets for the tests: Python's
// openpyxl and xlrd (Debian's modules, hence /usr/bin/python3) and LibreOffice
// run headless. Each test skips with a message when its tool is missing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "platform/spreadsheet/workbook.h"
#include "tests/support/run_command.h"

namespace quelm {

// Cell values as test failures show them.
inline void PrintTo(const CellValue& v, std::ostream* os)
{
    if (v.IsEmpty())
        *os << "(empty)";
    else if (v.IsText())
        *os << "text \"" << v.Text() << "\"";
    else
        *os << (v.IsNumber() ? "number " : "truth value ") << v.AsText();
}

}  // namespace quelm

namespace quelm::test {

inline bool HavePythonModule(const std::string& module)
{
    return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

// Runs a Python script (given as text) with the arguments, returning its output.
inline std::string RunPython(const std::string& script, const std::string& args)
{
    return RunCommand("/usr/bin/python3 -c " + ShellQuoted(script) + " " + args + " 2>&1");
}

inline bool HaveLibreOffice() { return std::system("command -v libreoffice >/dev/null 2>&1") == 0; }

// The filter options of LibreOffice's text import and export: fields
// separated by commas (44), texts in quotes (34), UTF-8 (76).
inline const std::string CsvUtf8 = "Text - txt - csv (StarCalc):44,34,76";

// Converts File with LibreOffice into Folder ("xlsx", "xls" or "csv" as
// Format, which may carry filter options after a colon; InFilter names the
// import filter where the file's own type would not do); the converted
// file's name, empty when LibreOffice made none. Each call has a profile of
// its own, so that tests running at once do not share one.
inline std::string LibreOfficeConvert(const std::string& File, const std::string& Format,
                                      const std::filesystem::path& Folder, const std::string& InFilter = "")
{
    const std::filesystem::path profile = Folder / ".lo-profile";
    RunCommand("timeout 300 libreoffice -env:UserInstallation=file://" + profile.string() + " --headless --norestore" +
               (InFilter.empty() ? std::string() : " --infilter=" + ShellQuoted(InFilter)) +
               " --convert-to " + ShellQuoted(Format) + " --outdir " +
               ShellQuoted(Folder.string()) + " " + ShellQuoted(File) + " >/dev/null 2>&1");
    const std::string ext = Format.substr(0, Format.find(':'));
    const std::filesystem::path out = Folder / std::filesystem::path(File).filename().replace_extension(ext);
    return std::filesystem::exists(out) ? out.string() : std::string();
}

// The de_DE locale (decimal comma), built with localedef into Folder and
// found through LOCPATH for the life of the object; Available() is false where
// localedef or the locale sources (package locales) are missing.
class GermanLocale {
public:
    explicit GermanLocale(const std::filesystem::path& Folder)
    {
        const std::filesystem::path locales = Folder / "locales";
        std::filesystem::create_directories(locales);
        available_ = std::system(("localedef -i de_DE -f UTF-8 " + ShellQuoted((locales / "de_DE.UTF-8").string()) +
                                  " >/dev/null 2>&1")
                                     .c_str()) == 0;
        if (const char* old = std::getenv("LOCPATH")) previous_ = old;
        hadPrevious_ = std::getenv("LOCPATH") != nullptr;
        ::setenv("LOCPATH", locales.c_str(), 1);
    }
    ~GermanLocale()
    {
        if (hadPrevious_)
            ::setenv("LOCPATH", previous_.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool Available() const { return available_; }
    static constexpr const char* Name = "de_DE.UTF-8";

private:
    bool available_ = false;
    bool hadPrevious_ = false;
    std::string previous_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            previous_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, previous_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string previous_;
};

}  // namespace quelm::test
