#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/calc_dist.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/rand_num.h"
#include "core/shared_routines.h"
#include "engine/uncert_map.h"
#include "support/python_check.h"

namespace quelm {
namespace {

// Restores the worker count the machine reports.
struct WorkerCount {
    explicit WorkerCount(int32_t n) { SetLogicalCpuCountOverride(n); }
    ~WorkerCount() { SetLogicalCpuCountOverride(0); }
};

std::vector<float> BuildMap(int32_t rows, int32_t cols, double rmse, double q, int32_t workers = 4,
                            int32_t* sweeps = nullptr, int32_t seed = 20)
{
    WorkerCount count(workers);
    TQUELM_Uncertainty u;
    Fseed(seed);
    EXPECT_TRUE(MakeUncertMap(u, 1, rows, cols, rmse, q));
    if (sweeps) *sweeps = u.NMapIter;
    EXPECT_TRUE(u.ZMap.empty());
    EXPECT_TRUE(u.PrevZMap.empty());
    return u.ZUncertMap[1];
}

double RootMeanSquare(const std::vector<float>& m)
{
    double s = 0;
    for (float v : m) s += double{v} * v;
    return std::sqrt(s / static_cast<double>(m.size() - 1));
}

// The output of the independent reference in tests/data; empty when Python is missing.
std::string RunReference(const std::string& args)
{
    return test::RunPython(QUELM_SOURCE_DIR "/tests/data/uncert_reference.py " + args);
}

// Values from a hand-run of the reference (seed 20, 3 x 4 cells, RMSE 0.5):
// the sweeps and the map's first row.
TEST(ElevUncertMap, FirstRowAndSweepsAgreeWithTheReference)
{
    struct Case {
        double q;
        int32_t sweeps;
        std::vector<double> row;
    };
    const Case cases[] = {
        {0.0, 1, {0.376393, -0.123137, -0.421605, 0.455762}},
        {0.1, 3, {0.364289, -0.131254, -0.432606, 0.428967}},
        {0.24, 10, {0.287999, -0.190226, -0.471001, 0.322831}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("q = " + std::to_string(c.q));
        int32_t sweeps = 0;
        const std::vector<float> m = BuildMap(3, 4, 0.5, c.q, 2, &sweeps);
        EXPECT_EQ(sweeps, c.sweeps);
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(m[k], c.row[k], 1e-6);
        EXPECT_NEAR(RootMeanSquare(m), 0.5, 1e-6);
    }
    int32_t sweeps = 0;
    BuildMap(30, 30, 1, 0.1, 3, &sweeps);
    EXPECT_EQ(sweeps, 4);
    BuildMap(30, 30, 1, 0.24, 3, &sweeps);
    EXPECT_EQ(sweeps, 40);
}

TEST(ElevUncertMap, EveryCellAgreesWithTheIndependentReference)
{
    const std::string out = RunReference("map 7 37 23 0.3 0.2");
    if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 is not available";
    std::istringstream in(out);
    std::string word;
    int32_t refSweeps = 0;
    in >> word >> refSweeps;
    int32_t sweeps = 0;
    const std::vector<float> m = BuildMap(37, 23, 0.3, 0.2, 5, &sweeps, 7);
    EXPECT_EQ(sweeps, refSweeps);
    for (size_t i = 0; i < m.size(); ++i) {
        double ref = 0;
        ASSERT_TRUE(in >> ref) << "the reference ended at cell " << i;
        ASSERT_NEAR(m[i], ref, 1e-6) << "cell " << i;
    }
}

TEST(ElevUncertMap, TheSameMapForAnyNumberOfWorkers)
{
    // 37 x 23 cells, and 5 rows for more workers than rows.
    for (const auto& [rows, cols] : {std::pair{37, 23}, std::pair{5, 40}}) {
        const std::vector<float> one = BuildMap(rows, cols, 0.4, 0.2, 1);
        for (int32_t workers : {2, 3, 7, 16}) {
            const std::vector<float> m = BuildMap(rows, cols, 0.4, 0.2, workers);
            ASSERT_EQ(m.size(), one.size());
            EXPECT_EQ(std::memcmp(m.data(), one.data(), m.size() * sizeof(float)), 0)
                << rows << " x " << cols << " with " << workers << " workers";
        }
    }
}

TEST(ElevUncertMap, WithoutCorrelationTheMapIsTheWhiteNoiseScaled)
{
    int32_t sweeps = 0;
    const std::vector<float> m = BuildMap(9, 11, 0.25, 0.0, 4, &sweeps, 3);
    EXPECT_EQ(sweeps, 1);
    Fseed(3);
    std::vector<double> noise;
    for (int i = 0; i < 99; ++i) noise.push_back(static_cast<float>(rNormal(0, 0.25)));
    double s = 0;
    for (double e : noise) s += e * e;
    const double scale = 0.25 / std::sqrt(s / 98);
    for (size_t i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i], noise[i] * scale, 1e-6);
    for (double q : {0.1, 0.24}) EXPECT_NEAR(RootMeanSquare(BuildMap(40, 30, 0.25, q)), 0.25, 0.25e-6);
}

// (I - qW) Z = 0.2 e by Gaussian elimination with partial pivoting, W the
// four-neighbour adjacency of a rows x cols grid.
std::vector<double> DenseSolve(int rows, int cols, double q, const std::vector<double>& e)
{
    const int n = rows * cols;
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = r * cols + c;
            a[i][i] = 1;
            if (r > 0) a[i][i - cols] = -q;
            if (r + 1 < rows) a[i][i + cols] = -q;
            if (c > 0) a[i][i - 1] = -q;
            if (c + 1 < cols) a[i][i + 1] = -q;
            a[i][n] = 0.2 * e[i];
        }
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
        std::swap(a[k], a[p]);
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (int j = k; j <= n; ++j) a[i][j] -= f * a[k][j];
        }
    }
    std::vector<double> z(n);
    for (int i = n - 1; i >= 0; --i) {
        double s = a[i][n];
        for (int j = i + 1; j < n; ++j) s -= a[i][j] * z[j];
        z[i] = s / a[i][i];
    }
    return z;
}

TEST(ElevUncertMap, ConvergesToTheDirectSolution)
{
    const int rows = 6, cols = 5;
    for (double q : {0.1, 0.2}) {
        SCOPED_TRACE("q = " + std::to_string(q));
        const double rmse = 0.5;
        const std::vector<float> m = BuildMap(rows, cols, rmse, q, 2, nullptr, 11);
        Fseed(11);
        std::vector<double> e;
        for (int i = 0; i < rows * cols; ++i) e.push_back(static_cast<float>(rNormal(0, rmse)));
        const std::vector<double> z = DenseSolve(rows, cols, q, e);
        std::vector<double> expected(e.size());
        double s = 0;
        for (size_t i = 0; i < e.size(); ++i) {
            expected[i] = e[i] + z[i];
            s += expected[i] * expected[i];
        }
        const double scale = rmse / std::sqrt(s / (rows * cols - 1));
        // Jacobi stops once a sweep changes no cell by 1 % of the RMSE; the
        // error left is at most rho / (1 - rho) times that, rho <= 4q.
        const double rho = 4 * q;
        const double bound = (rho / (1 - rho) * rmse / 100 + 1e-6) * scale * 1.05;
        for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(m[i], expected[i] * scale, bound) << "cell " << i;

        // Swept on well past the tolerance, the kernel reaches the solution itself.
        TQUELM_Uncertainty u;
        u.MapRows = rows;
        u.MapCols = cols;
        u.Q_Value = q;
        u.MapDeriving = 2;
        u.ZUncertMap[2].assign(e.begin(), e.end());
        std::vector<float> a(e.size()), b(e.size());
        for (size_t i = 0; i < e.size(); ++i) a[i] = static_cast<float>(0.2 * e[i]);
        for (int sweep = 0; sweep < 200; ++sweep) {
            ThreadUncertMap(u, a, b, 0, 2);
            ThreadUncertMap(u, a, b, 3, rows - 1);
            std::swap(a, b);
        }
        for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(a[i], z[i], 1e-6) << "cell " << i;
    }
}

double NeighbourCorrelation(const std::vector<float>& m, int rows, int cols)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            const double x = m[r * cols + c], y = m[r * cols + c + 1];
            sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
            ++n;
        }
    const double cov = sxy / n - sx / n * sy / n;
    return cov / std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
}

TEST(ElevUncertMap, NeighboursGrowAlikeAsQRises)
{
    double previous = -1;
    for (double q : {0.0, 0.1, 0.2, 0.24}) {
        const double r = NeighbourCorrelation(BuildMap(100, 100, 1, q, 4, nullptr, 5), 100, 100);
        if (q == 0) {
            EXPECT_LT(std::fabs(r), 0.05);
        }
        EXPECT_GT(r, previous) << "q = " << q;
        previous = r;
    }
    EXPECT_GT(previous, 0.25);
}

TEST(ElevUncertMap, RefusesWhatCannotMakeAMap)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t rows, cols;
        double rmse, q;
        const char* message;
    };
    const Case cases[] = {
        {4, 4, 0.1, 0.25, "Spatial Correlation Q must be less than 0.25 and greater than or equal to 0"},
        {4, 4, 0.1, -0.01, "Spatial Correlation Q must be less than 0.25 and greater than or equal to 0"},
        {4, 4, 0.1, nan, "Spatial Correlation Q must be less than 0.25 and greater than or equal to 0"},
        {4, 4, 0.0, 0.1, "An elevation uncertainty map needs an RMSE above 0 m (it is 0)."},
        {4, 4, -0.2, 0.1, "An elevation uncertainty map needs an RMSE above 0 m (it is -0.2)."},
        {4, 4, nan, 0.1, "An elevation uncertainty map needs an RMSE above 0 m (it is NAN)."},
        {1, 1, 0.1, 0.1, "An elevation uncertainty map needs a grid of at least two cells (it is 1 x 1)."},
        {0, 5, 0.1, 0.1, "An elevation uncertainty map needs a grid of at least two cells (it is 0 x 5)."},
    };
    for (const Case& c : cases) {
        TQUELM_Uncertainty u;
        u.ZUncertMap[1] = {1.5f, 2.5f};
        Fseed(1);
        try {
            MakeUncertMap(u, 1, c.rows, c.cols, c.rmse, c.q);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(u.ZUncertMap[1], (std::vector<float>{1.5f, 2.5f})) << c.message;
        EXPECT_EQ(GetRandState().s1, 1) << "the stream was drawn from: " << c.message;
    }
}

// Asks for a halt once the build has made a few sweeps.
class HaltAfter final : public ProgressView {
public:
    explicit HaltAfter(int events) : left_(events) {}
    void Refresh(const TProgress&) override {}
    void ProcessEvents() override
    {
        if (--left_ == 0) ProgForm().RequestHalt();
    }

private:
    int left_;
};

TEST(ElevUncertMap, AHaltEndsTheBuildWithinASweep)
{
    WorkerCount count(3);
    HaltAfter view(20);
    ProgForm().SetView(&view);
    TQUELM_Uncertainty u;
    Fseed(2);
    const bool built = MakeUncertMap(u, 2, 120, 90, 0.2, 0.2499);
    ProgForm().SetView(nullptr);
    EXPECT_FALSE(built);
    EXPECT_TRUE(u.ZUncertMap[2].empty());
    EXPECT_LT(u.NMapIter, 30);
    EXPECT_TRUE(ProgForm().Update2Gages(0, 0)) << "the halt request was not consumed";
}

TEST(ElevUncertMap, ABuildThatDoesNotConvergeEndsWithAMessage)
{
    WorkerCount count(2);
    TQUELM_Uncertainty u;
    Fseed(2);
    try {
        MakeUncertMap(u, 1, 100, 100, 0.2, 0.2499, 25);
        ADD_FAILURE() << "no error after the sweep limit";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The elevation uncertainty map did not converge in 25 sweeps (spatial correlation q = 0.2499); a "
                  "smaller q converges sooner.");
    }
    EXPECT_TRUE(u.ZUncertMap[1].empty());
    EXPECT_TRUE(u.ZMap.empty());
}

TEST(ElevUncertMap, AMapTooLargeForMemoryIsAMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process instead of failing an allocation";
#else
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    // What the process holds now and 1 GB more: far below the 4.8 GB asked.
    unsigned long long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages == 0) GTEST_SKIP() << "/proc/self/statm is not readable";
    rlimit tight = old;
    tight.rlim_cur = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (1ull << 30);
    if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < tight.rlim_cur) GTEST_SKIP() << "address space already limited";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    TQUELM_Uncertainty u;
    std::string message;
    try {
        MakeUncertMap(u, 1, 20000, 20000, 0.2, 0.2);
    } catch (const QuelmError& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(message, "There is not enough memory for an elevation uncertainty map of 20000 x 20000 cells (4577 MB).");
    EXPECT_TRUE(u.ZUncertMap[1].empty());
    EXPECT_TRUE(u.ZMap.empty());
    EXPECT_TRUE(u.PrevZMap.empty());
#endif
}

}  // namespace
}  // namespace quelm
