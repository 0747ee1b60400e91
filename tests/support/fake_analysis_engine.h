#pragma once
// A fake engine behind the analyses' host: each "run" records what it sees
// (every double of every parameter set, the custom rises, the iteration
// counter, the error maps, the output name) and leaves summary rows computed
// from those values, so that the tables can be checked against them. It can be
// told to stop or to throw at a given call, and answers the save dialogs with
// names in a folder.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/shared_routines.h"
#include "engine/analysis_host.h"
#include "engine/sens_workbook.h"
#include "engine/simulation.h"
#include "support/uncert_site.h"

namespace quelm::test {

// A file's lines without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Whether Text has the shape Shape: "9" any digit, "s" a sign ("+" or "-"),
// "_" a blank or a minus sign, every other character itself.
inline bool HasShape(std::string_view Text, std::string_view Shape)
{
    if (Text.size() != Shape.size()) return false;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char t = Text[i], p = Shape[i];
        const bool ok = p == '9'   ? (t >= '0' && t <= '9')
                        : p == 's' ? (t == '+' || t == '-')
                        : p == '_' ? (t == ' ' || t == '-')
                                   : t == p;
        if (!ok) return false;
    }
    return true;
}

// The time stamps of the analyses' logs ("12-6-26 09:41") made "<time>".
inline std::string MaskTimes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool masked = false;
        for (std::string_view shape : {"99-99-99 99:99", "99-9-99 99:99"})
            if (i + shape.size() <= text.size() && HasShape(std::string_view(text).substr(i, shape.size()), shape)) {
                out += "<time>";
                i += shape.size();
                masked = true;
                break;
            }
        if (!masked) out += text[i++];
    }
    return out;
}

struct SeenRun {
    int32_t Iter = 0;
    bool UncAnalysis = false, SensAnalysis = false, SensPlusLoop = false;
    // Field values by site number, then by field name; and the custom rises.
    std::vector<std::map<std::string, double>> Sites;
    std::vector<double> CustomSLR;
    std::vector<float> Map1, Map2;
    std::string OutputName;  // MakeFileName for the year 2050

    double Field(int site, const std::string& name) const { return Sites.at(static_cast<size_t>(site)).at(name); }
};

inline std::vector<std::map<std::string, double>> SiteValues(TSite& site)
{
    std::vector<std::map<std::string, double>> out;
    for (int s = 0; s <= site.NSubSites(); ++s) {
        std::map<std::string, double> fields;
        for (auto& [name, p] : SubSiteDoubles(s == 0 ? site.GlobalSite : site.SubSite(s - 1))) fields[name] = *p;
        out.push_back(std::move(fields));
    }
    return out;
}

// The output column j of area a for what a run saw: distinct per column and
// area, and moved by the values the analyses scale.
inline double FakeOutput(const SeenRun& r, int area, int j)
{
    double v = 1000.0 * (j + 1) + area;
    v += (j + 1) * r.Field(0, "Historic_trend") + 0.5 * r.Field(0, "SaltElev") + 0.25 * r.Field(0, "GTideRange");
    for (size_t s = 1; s < r.Sites.size(); ++s) v += 0.125 * r.Field(static_cast<int>(s), "Historic_trend");
    for (float m : r.Map1) v += m;
    return v;
}

class FakeAnalysisEngine : public AnalysisHost {
public:
    explicit FakeAnalysisEngine(std::string folder) : folder_(std::move(folder)) {}

    void ExecuteRun(TQUELM_Simulation& SS) override
    {
        SeenRun r;
        r.Iter = SS.UncertSetup->UncSens_Iter;
        r.UncAnalysis = UncAnalysis;
        r.SensAnalysis = SensAnalysis;
        r.SensPlusLoop = SS.UncertSetup->SensPlusLoop;
        r.Sites = SiteValues(SS.Site);
        r.CustomSLR = SS.CustomSLRArray;
        r.Map1 = SS.UncertSetup->ZUncertMap[1];
        r.Map2 = SS.UncertSetup->ZUncertMap[2];
        SS.Year = 2050;
        r.OutputName = SS.MakeFileName();
        Runs.push_back(r);
        const int call = static_cast<int>(Runs.size());
        if (call == ThrowAtCall) throw std::runtime_error("the fake engine failed");
        SS.UserStop = call == StopAtCall;

        const int areas = SS.NumOutputAreas();
        SS.Summary.assign(static_cast<size_t>(areas), std::vector<TQUELM_Simulation::SummaryRow>(3));
        for (int a = 0; a < areas; ++a)
            for (int j = 0; j < 61; ++j)
                SS.Summary[static_cast<size_t>(a)][2][static_cast<size_t>(j)] = FakeOutput(r, a, j);
        SS.UncertSetup->UncSens_Row = 3;
        for (int j = 0; j < 61; ++j) SS.ColLabel[static_cast<size_t>(j)] = "Column " + std::to_string(j);
        SS.ColLabel[1] = "Dry, developed";
    }

    std::optional<std::string> ChooseSaveFile(const AnalysisFileDialog& Dialog) override
    {
        Dialogs.push_back(Dialog);
        if (Answers.empty()) return std::nullopt;
        std::optional<std::string> a = Answers.front();
        Answers.erase(Answers.begin());
        if (a && !a->empty() && a->front() != '/') a = folder_ + "/" + *a;
        return a;
    }

    void SetTitle(const std::string& Title) override { Titles.push_back(Title); }

    std::unique_ptr<SensWorkbook> CreateWorkbook() override
    {
        return MakeWorkbook ? MakeWorkbook() : AnalysisHost::CreateWorkbook();
    }

    std::vector<SeenRun> Runs;
    int StopAtCall = 0;   // the call (from 1) that ends with UserStop set
    int ThrowAtCall = 0;  // the call (from 1) that throws
    // Answers of the save dialogs in turn, relative names inside the folder;
    // nullopt cancels. The dialogs are recorded.
    std::vector<std::optional<std::string>> Answers;
    std::vector<AnalysisFileDialog> Dialogs;
    std::vector<std::string> Titles;
    std::function<std::unique_ptr<SensWorkbook>()> MakeWorkbook;

private:
    std::string folder_;
};

}  // namespace quelm::test

namespace quelm::test {

// Workbooks that keep their cells in memory: what each file held at its last
// save, how often it was saved, and a save that fails on request.
struct FakeWorkbooks {
    struct Saved {
        std::string Sheet;
        std::map<std::pair<int, int>, std::string> Cells;  // "T:" text or "N:" number
        int Saves = 0;
        int FittedColumn = 0;
    };
    std::map<std::string, Saved> Files;
    int Saves = 0;
    int FailAtSave = 0;  // the save (from 1, over all workbooks) that fails
    std::vector<std::string> Closed;  // handed over at the end, in turn

    std::unique_ptr<SensWorkbook> Make();
    std::string Cell(const std::string& file, int row, int col) const
    {
        const auto& cells = Files.at(file).Cells;
        const auto it = cells.find({row, col});
        return it == cells.end() ? std::string() : it->second;
    }
};

class FakeWorkbook final : public SensWorkbook {
public:
    explicit FakeWorkbook(FakeWorkbooks& all) : all_(all) {}
    void SetSheetName(const std::string& Name) override { sheet_ = Name; }
    void SetText(int32_t Row, int32_t Col, const std::string& Text) override { cells_[{Row, Col}] = "T:" + Text; }
    void SetNumber(int32_t Row, int32_t Col, double Value) override
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "N:%.17g", Value);
        cells_[{Row, Col}] = buf;
    }
    void FitColumn(int32_t Col) override { fitted_ = Col; }
    void Save() override
    {
        if (++all_.Saves == all_.FailAtSave) throw QuelmError("The workbook " + FileN + " could not be written.");
        FakeWorkbooks::Saved& s = all_.Files[FileN];
        s.Sheet = sheet_;
        s.Cells = cells_;
        s.FittedColumn = fitted_;
        ++s.Saves;
    }
    void SaveAndClose() override
    {
        Save();
        all_.Closed.push_back(FileN);
    }

private:
    FakeWorkbooks& all_;
    std::string sheet_;
    std::map<std::pair<int, int>, std::string> cells_;
    int fitted_ = 0;
};

inline std::unique_ptr<SensWorkbook> FakeWorkbooks::Make() { return std::make_unique<FakeWorkbook>(*this); }

}  // namespace quelm::test
