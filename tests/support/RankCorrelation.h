#pragma once
// Spearman's rank correlation of two series of the same length without ties:
// how well one ranks as the other, from -1 to 1.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace quorvale::testing {

inline double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    const auto ranks = [](const std::vector<double>& v) {
        std::vector<std::size_t> order(v.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return v[i] < v[j]; });
        std::vector<double> rank(v.size());
        for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = double(r);
        return rank;
    };
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    double d2 = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d2 += (ra[i] - rb[i]) * (ra[i] - rb[i]);
    const double n = double(a.size());
    return 1 - 6 * d2 / (n * (n * n - 1));
}

}  // namespace quorvale::testing
