#include "hmm/transition_tables.h"

#include "stats/log_add.h"

namespace zelvar {

namespace {

// Stored logarithms of the starting probabilities; several are logarithms
// of single-precision values, hence the last digits.
const double A = -2.4849066734313965;      // 1/12
const double B = -2.3025851249694824;      // 0.1
const double C = -0.4307829183849406;      // 0.65
const double D = -0.2876820724517809;      // 0.75
const double E = -0.10536051731351088;     // 0.9
const double F = 0;                        // 1
const double G = -9.210174446411536;       // 0.0001
const double H = -0.00010002159251598641;  // 0.9999
const double I = -4.605171139662863;       // 0.01
const double J = -0.010050326585769653;    // 0.99
const double K = -12.205906867980957;      // 0.000005
const double L = -9.315534964090126;       // 0.00009
const double M = -10.12646518283241;       // 0.00004
const double N = -2.302584854575495;       // 0.1
const double O = -0.10536054521799088;     // 0.9

struct Entry {
    int from, to;
    double logp;
};

Table build(int states, std::initializer_list<Entry> entries)
{
    Table trans(states, std::vector<double>(states, kLogZero));
    for (const Entry& e : entries)
        trans[e.from][e.to] = e.logp;
    return trans;
}

}  // namespace

Table naive_transitions(bool noncpg)
{
    if (!noncpg)
        return build(6, {{0, 3, E}, {0, 5, B},
                         {1, 4, E}, {1, 5, B},
                         {2, 5, F},
                         {3, 0, I}, {3, 3, J},
                         {4, 1, I}, {4, 4, J},
                         {5, 0, K}, {5, 1, K}, {5, 2, L}, {5, 5, H}});
    return build(6, {{0, 0, A}, {0, 1, A}, {0, 2, A}, {0, 3, C}, {0, 5, B},
                     {1, 0, A}, {1, 1, A}, {1, 2, A}, {1, 4, C}, {1, 5, B},
                     {2, 0, A}, {2, 1, A}, {2, 2, A}, {2, 5, D},
                     {3, 0, G}, {3, 3, H},
                     {4, 1, G}, {4, 4, H},
                     {5, 0, K}, {5, 1, K}, {5, 2, L}, {5, 5, H}});
}

Table dual_transitions(bool noncpg)
{
    if (!noncpg)
        return build(12, {{0, 6, E}, {0, 8, B},
                          {1, 7, E}, {1, 8, B},
                          {2, 8, F},
                          {3, 9, E}, {3, 8, B},
                          {4, 10, E}, {4, 8, B},
                          {5, 11, E}, {5, 8, B},
                          {6, 0, I}, {6, 6, J},
                          {7, 1, I}, {7, 7, J},
                          {8, 0, K}, {8, 1, K}, {8, 2, M}, {8, 3, K}, {8, 4, K}, {8, 5, M}, {8, 8, H},
                          {9, 3, N}, {9, 9, O},
                          {10, 4, N}, {10, 10, O},
                          {11, 5, I}, {11, 11, J}});
    return build(12, {{0, 0, A}, {0, 1, A}, {0, 2, A}, {0, 6, C}, {0, 8, B},
                      {1, 0, A}, {1, 1, A}, {1, 2, A}, {1, 7, C}, {1, 8, B},
                      {2, 0, A}, {2, 1, A}, {2, 2, A}, {2, 8, D},
                      {3, 3, A}, {3, 4, A}, {3, 5, A}, {3, 9, C}, {3, 8, B},
                      {4, 3, A}, {4, 4, A}, {4, 5, A}, {4, 10, C}, {4, 8, B},
                      {5, 3, A}, {5, 4, A}, {5, 5, A}, {5, 11, C}, {5, 8, B},
                      {6, 0, G}, {6, 6, H},
                      {7, 1, G}, {7, 7, H},
                      {8, 0, K}, {8, 1, K}, {8, 2, M}, {8, 3, K}, {8, 4, K}, {8, 5, M}, {8, 8, H},
                      {9, 3, I}, {9, 9, J},
                      {10, 4, I}, {10, 10, J},
                      {11, 5, I}, {11, 11, J}});
}

}  // namespace zelvar
