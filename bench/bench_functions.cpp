// SPDX-License-Identifier: MIT
// The scalar-function catalogue: sql92_get_function_id over every name of
// both tables against a std::unordered_map<std::string, int> holding the same
// names, looked up with keys already made (the map's best case).
#include <string>
#include <unordered_map>
#include <vector>

#include "functions_internal.h"
#include "ratio.h"

namespace {

// sql92_form is 0 for names from functions and 1 for names from scalar_functions. It is passed
// unchanged as the lookup's second argument.
struct Name {
    std::string text;
    int sql92_form;
};

const std::vector<Name> &all_names()
{
    // Built once on first use and shared by both benchmarks, so they probe the same names in the
    // same order.
    static const std::vector<Name> names = [] {
        std::vector<Name> v;
        for (const FunctionEntry &row : functions)
            v.push_back({row.name, 0});
        for (const FunctionEntry &row : scalar_functions)
            v.push_back({row.name, 1});
        return v;
    }();
    return names;
}

void BM_FunctionIdCatalogue(benchmark::State &state)
{
    const auto &names = all_names();
    for (auto _ : state) {
        for (const Name &n : names)
            benchmark::DoNotOptimize(sql92_get_function_id(n.text.c_str(), n.sql92_form));
    }
    // Reports how many lookups one iteration makes, which is every name in both tables.
    state.counters["items"] = static_cast<double>(names.size());
}
BENCHMARK(BM_FunctionIdCatalogue);

void BM_FunctionIdUnorderedMap(benchmark::State &state)
{
    const auto &names = all_names();
    // There is one map per table, mirroring how the form argument picks the table for
    // sql92_get_function_id.
    std::unordered_map<std::string, int> odbc, sql92;
    for (const FunctionEntry &row : functions)
        odbc.emplace(row.name, row.id);
    for (const FunctionEntry &row : scalar_functions)
        sql92.emplace(row.name, row.id);
    for (auto _ : state) {
        for (const Name &n : names) {
            const auto &map = n.sql92_form ? sql92 : odbc;
            auto it = map.find(n.text);
            // -99 is only a value for a miss, so both branches produce an int for DoNotOptimize.
            benchmark::DoNotOptimize(it == map.end() ? -99 : it->second);
        }
    }
    state.counters["items"] = static_cast<double>(names.size());
}
BENCHMARK(BM_FunctionIdUnorderedMap);

} // namespace

int main(int argc, char **argv)
{
    // This fails the run if the catalogue lookup is more than 1.5 times slower than the map.
    return kvbench::run_with_ratios(
        argc, argv,
        {
            {"BM_FunctionIdCatalogue", "BM_FunctionIdUnorderedMap", 1.5,
             "sql92_get_function_id / unordered_map find, all names"},
        });
}
