/*
 * Runs the Nelder-Mead simplex method as a paired generator and replacer over one float block,
 * with each population member serving as one vertex. Each generation, NmGenerator reads the phase
 * byte from the blackboard, builds the trial point or points of that phase, and stores the
 * centroid, reflected point and worst index that later phases reuse. NmReplacer then reads the
 * same phase, accepts or rejects the trial against those stored values, swaps any accepted child
 * into the simplex and writes the next phase. The generator writes the phase back unchanged, so
 * generate must run before replace in each generation, and replace faults when the phase byte is
 * absent.
 */
#include "components/local_search/nelder_mead.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "components/common/blocks.hpp"
#include "components/swarm/rank.hpp"
#include "core/fault.hpp"
#include "core/order.hpp"

namespace movra::components {

using core::Genotype;
namespace keys = nm_keys;

namespace {

// Fault message that generate passes to first_block; the string itself marks the case as one the
// float-only space checks are meant to exclude.
constexpr const char* kFloatOnly =
    "internal error: entered unreachable code: gen/nelder-mead requires a float-only space "
    "(meta().supported_blocks)";

// The five blackboard keys with their value types. NmGenerator lists them as provided and
// NmReplacer as required, so both components agree on every name and type.
std::vector<core::StateReq> state_keys() {
    return {
        core::StateReq::of<std::uint8_t>(std::string(keys::kPhase)),
        core::StateReq::of<core::F64List>(std::string(keys::kCentroid)),
        core::StateReq::of<core::F64List>(std::string(keys::kReflected)),
        core::StateReq::of<double>(std::string(keys::kReflectedF)),
        core::StateReq::of<core::Usize>(std::string(keys::kWorst)),
    };
}

// Returns a reference into the blackboard and faults with the caller's message when get yields
// null, so every phase reports which earlier step it depends on.
template <class T>
const T& need(const core::Blackboard& bb, std::string_view key, const char* message) {
    const T* v = bb.get<T>(key);
    if (!v) core::fault(message);
    return *v;
}

// The first block of a vertex or child, holding at least `dim` values.
const std::vector<double>& point_of(const Genotype& g, std::size_t dim) {
    const std::vector<double>& x = first_floats(g);
    if (x.size() < dim) core::index_fault(x.size(), x.size());
    return x;
}

// A stored list used as a point of `dim` coordinates.
const std::vector<double>& stored_point(const core::Blackboard& bb, std::string_view key, std::size_t dim,
                                        const char* message) {
    const auto& x = need<core::F64List>(bb, key, message);
    if (x.size() < dim) core::index_fault(x.size(), x.size());
    return x;
}

// The last vertex of greatest fitness (NaN counts as greatest).
std::size_t worst_index(const core::Population& pop) {
    if (pop.fitness.empty()) core::fault("worst_index requires a non-empty population");
    return swarm::worst_index(pop.fitness);
}

// Reads the worst index saved at Reflect and faults unless it is in range for both the individuals
// and the fitness vector, since callers index both with it.
std::size_t stored_index(const core::Blackboard& bb, const core::Population& pop, const char* message) {
    const std::size_t u = need<core::Usize>(bb, keys::kWorst, message).value;
    if (u >= pop.size() || u >= pop.fitness.size()) core::index_fault(u, pop.size());
    return u;
}

// The list under `key`, made when absent; its storage is kept from call to
// call.
core::F64List& list_slot(core::Blackboard& bb, std::string_view key) {
    // Looks the key up first and inserts an empty list only on a miss, then fetches it again, so a
    // list that already exists keeps its allocation.
    if (core::F64List* v = bb.get_mut<core::F64List>(key)) return *v;
    bb.insert(key, core::F64List{});
    return *bb.get_mut<core::F64List>(key);
}

// `a + (b - a) * t` written as the method's steps write it: (b - a) * t + a,
// into `child` (a spare genotype of the run).
Genotype towards(Genotype child, const std::vector<double>& a, const std::vector<double>& b, double t,
                 std::size_t dim) {
    // Worked example: with a = (1,0), b = (2,-2) and t = 2, this gives (3,-4); with t = 0.5 it
    // gives (1.5,-1), the midpoint of a and b.
    std::vector<double>& out = one_float_block(child, dim);
    for (std::size_t i = 0; i < dim; ++i) out[i] = (b[i] - a[i]) * t + a[i];
    return child;
}

// Vertex i takes g and its fitness f; g is left holding the former vertex.
void place(core::Population& pop, std::size_t i, Genotype& g, double f) {
    std::swap(core::at(pop.individuals, i), g);
    core::at(pop.fitness, i) = f;
}

}  // namespace

// Generator -------------------------------------------------------------------

core::ComponentMeta NmGenerator::meta() const {
    // Declares the five state keys as provided; NmReplacer's meta requires the same list, so the
    // two components only work as a pair.
    return core::ComponentMeta(kName).with_blocks({"float"}).with_provides(state_keys());
}

core::Result<void, core::ComponentError> NmGenerator::validate_space(const core::SearchSpace& s) const {
    return check_one_float_block(s, kName);
}

std::vector<Genotype> NmGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t dim = first_block(ctx, core::BlockKind::Float, kFloatOnly).n;
    // Example: a float block of dim = 3 needs exactly 4 members, one per vertex.
    if (pop.size() != dim + 1)
        core::fault("gen/nelder-mead: the population IS the simplex, so pop_size must equal dim+1 (dim=" +
                    std::to_string(dim) + " requires pop_size=" + std::to_string(dim + 1) +
                    ", got pop_size=" + std::to_string(pop.size()) + ")");
    core::Blackboard& bb = ctx.bb;
    // A missing phase byte reads as 0, which is Reflect, so the first generation starts with a
    // reflection.
    const std::uint8_t* stored = bb.get<std::uint8_t>(keys::kPhase);
    const std::uint8_t phase = stored ? *stored : 0;
    std::vector<Genotype> out;
    switch (static_cast<NmPhase>(phase)) {
        case NmPhase::Reflect: {
            const std::size_t u = worst_index(pop);
            core::F64List& c = list_slot(bb, keys::kCentroid);
            // assign clears the reused storage before summing every vertex except u. Dividing by
            // dim averages them, because exactly dim vertices are summed. Example: vertices (0,0),
            // (2,0), (0,2) with worst (0,2) give c = (1,0).
            c.assign(dim, 0.0);
            for (std::size_t j = 0; j < pop.size(); ++j) {
                if (j == u) continue;
                const std::vector<double>& x = point_of(pop.individuals[j], dim);
                for (std::size_t i = 0; i < dim; ++i) c[i] = c[i] + x[i];
            }
            for (double& v : c) v = v / static_cast<double>(dim);
            const std::vector<double>& xw = point_of(core::at(pop.individuals, u), dim);
            Genotype child = ctx.spare();
            std::vector<double>& r = one_float_block(child, dim);
            // This is 2c - xw, the worst vertex mirrored through the centroid: (2,-2) for the
            // example above.
            for (std::size_t i = 0; i < dim; ++i) r[i] = (c[i] - xw[i]) + c[i];
            // The phase goes back unchanged; only the replacer decides which phase follows.
            bb.insert(keys::kPhase, phase);
            bb.insert(keys::kWorst, core::Usize{u});
            // Keeping the reflected point lets the TryExpand and TryContractOutside phases compute
            // along the same line later.
            list_slot(bb, keys::kReflected) = r;
            out.push_back(std::move(child));
            break;
        }
        case NmPhase::TryExpand:
        case NmPhase::TryContractOutside: {
            // Along the reflection: twice as far, or halfway back.
            const bool expand = phase == static_cast<std::uint8_t>(NmPhase::TryExpand);
            // With t = 2 this computes 2r - c, twice as far out as the reflection. With t = 0.5 it
            // computes the midpoint of c and r. Both reuse the Reflect-phase values stored on the
            // blackboard.
            const auto& c = stored_point(
                bb, keys::kCentroid, dim,
                expand ? "gen/nelder-mead: TryExpand requires nm_centroid from a prior Reflect"
                       : "gen/nelder-mead: TryContractOutside requires nm_centroid from a prior Reflect");
            const auto& r = stored_point(
                bb, keys::kReflected, dim,
                expand ? "gen/nelder-mead: TryExpand requires nm_reflected from a prior Reflect"
                       : "gen/nelder-mead: TryContractOutside requires nm_reflected from a prior Reflect");
            out.push_back(towards(ctx.spare(), c, r, expand ? 2.0 : 0.5, dim));
            bb.insert(keys::kPhase, phase);
            break;
        }
        case NmPhase::TryContractInside: {
            const auto& c = stored_point(
                bb, keys::kCentroid, dim, "gen/nelder-mead: TryContractInside requires nm_centroid from a prior Reflect");
            const std::size_t u =
                stored_index(bb, pop, "gen/nelder-mead: TryContractInside requires nm_worst_idx from a prior Reflect");
            // Midpoint of the centroid and the worst vertex. The stored index still names that
            // vertex, because the replacer only selects this phase on a branch that placed nothing
            // after Reflect.
            out.push_back(towards(ctx.spare(), c, point_of(pop.individuals[u], dim), 0.5, dim));
            bb.insert(keys::kPhase, phase);
            break;
        }
        case NmPhase::Shrink: {
            // Every vertex except the best moves halfway toward it, producing one child per other
            // vertex in population order. The Shrink branch of replace walks the same order,
            // skipping the same best index.
            const auto best = pop.best_index();
            if (!best) core::fault("gen/nelder-mead requires a non-empty population");
            const std::vector<double>& xb = point_of(core::at(pop.individuals, *best), dim);
            out.reserve(dim);
            for (std::size_t j = 0; j < pop.size(); ++j)
                if (j != *best) out.push_back(towards(ctx.spare(), xb, point_of(pop.individuals[j], dim), 0.5, dim));
            bb.insert(keys::kPhase, phase);
            break;
        }
        // Any phase byte above 4 lands here.
        default:
            core::fault("internal error: entered unreachable code: gen/nelder-mead: invalid nm_phase byte " +
                        std::to_string(phase));
    }
    return out;
}

// Replacer --------------------------------------------------------------------

core::ComponentMeta NmReplacer::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"}).with_requires(state_keys());
}

void NmReplacer::replace(core::Population& pop, std::vector<Genotype> offspring, std::vector<double> fitness,
                         core::Ctx& ctx) const {
    core::Blackboard& bb = ctx.bb;
    const std::uint8_t phase =
        need<std::uint8_t>(bb, keys::kPhase, "replace/nelder-mead requires nm_phase (run gen/nelder-mead first)");
    // Reflect is the default next phase; only branches that need a further trial point override
    // it.
    NmPhase next = NmPhase::Reflect;
    switch (static_cast<NmPhase>(phase)) {
        case NmPhase::Reflect: {
            const std::size_t u = stored_index(bb, pop, "replace/nelder-mead: Reflect requires nm_worst_idx");
            const double f = core::at(fitness, 0);
            Genotype& x = core::at(offspring, 0);
            // Refreshes nm_reflected from the evaluated child. TryExpand rebuilds the reflected
            // vertex from this list if the expansion loses.
            list_slot(bb, keys::kReflected) = point_of(x, 0);
            double f_best = std::numeric_limits<double>::infinity();
            double f_second_worst = -std::numeric_limits<double>::infinity();
            // Scans for the best value and for the largest value other than at u, skipping NaN.
            // Example: fitness (1, 3, 5) with u = 2 gives f_best = 1 and f_second_worst = 3. If
            // every other value is NaN, f_second_worst stays at -infinity and the middle branch
            // below cannot hold.
            for (std::size_t i = 0; i < pop.fitness.size(); ++i) {
                const double v = pop.fitness[i];
                if (std::isnan(v)) continue;
                if (v < f_best) f_best = v;
                if (i != u && v > f_second_worst) f_second_worst = v;
            }
            // Example with (1, 3, 5): f = 0.5 moves on to expansion, and f = 2 replaces the worst
            // vertex. f = 4 or f = 6 goes to one of the contractions, chosen by core::improves
            // against 5. If every fitness is NaN, f_best stays at +infinity and any number below
            // it tries expansion.
            if (f < f_best) {
                bb.insert(keys::kReflectedF, f);
                next = NmPhase::TryExpand;
            } else if (f < f_second_worst) {
                place(pop, u, x, f);
            } else {
                bb.insert(keys::kReflectedF, f);
                next = core::improves(f, pop.fitness[u]) ? NmPhase::TryContractOutside : NmPhase::TryContractInside;
            }
            break;
        }
        case NmPhase::TryExpand: {
            const std::size_t u = stored_index(bb, pop, "replace/nelder-mead: TryExpand requires nm_worst_idx");
            const double f_r =
                need<double>(bb, keys::kReflectedF, "replace/nelder-mead: TryExpand requires nm_reflected_f from Reflect");
            const double f = core::at(fitness, 0);
            // The expansion stays only if it beats the reflection strictly; a tie or a NaN
            // expansion value keeps the reflected point instead.
            if (f < f_r) {
                place(pop, u, core::at(offspring, 0), f);
            } else {
                const auto& r = need<core::F64List>(bb, keys::kReflected,
                                                    "replace/nelder-mead: TryExpand requires nm_reflected from Reflect");
                // Rebuilds the reflected vertex from the stored list with its stored value. After
                // the swap, reflected holds the former worst vertex, which recycle hands back to
                // the run.
                Genotype reflected = ctx.spare();
                one_float_block(reflected, r.size()) = r;
                place(pop, u, reflected, f_r);
                ctx.recycle(std::move(reflected));
            }
            break;
        }
        case NmPhase::TryContractOutside: {
            const std::size_t u =
                stored_index(bb, pop, "replace/nelder-mead: TryContractOutside requires nm_worst_idx");
            const double f_r = need<double>(bb, keys::kReflectedF,
                                            "replace/nelder-mead: TryContractOutside requires nm_reflected_f from Reflect");
            const double f = core::at(fitness, 0);
            // Ties with the reflected value are accepted; a larger or NaN value triggers a shrink.
            if (f <= f_r) place(pop, u, core::at(offspring, 0), f);
            else next = NmPhase::Shrink;
            break;
        }
        case NmPhase::TryContractInside: {
            const std::size_t u =
                stored_index(bb, pop, "replace/nelder-mead: TryContractInside requires nm_worst_idx");
            const double f = core::at(fitness, 0);
            // Unlike the outside contraction, this test compares against the worst vertex itself
            // rather than against the reflected value.
            if (core::improves(f, pop.fitness[u])) place(pop, u, core::at(offspring, 0), f);
            else next = NmPhase::Shrink;
            break;
        }
        case NmPhase::Shrink: {
            const auto best = pop.best_index();
            if (!best) core::fault("replace/nelder-mead requires a non-empty population");
            std::size_t taken = 0;
            // Hands out children in order while skipping the best vertex, so child taken lands on
            // the vertex it was shrunk from when best_index picks the same vertex as in generate.
            // The loop faults when fewer than pop.size() - 1 children or fitness values arrive.
            for (std::size_t k = 0; k < pop.size(); ++k) {
                if (k == *best) continue;
                if (taken >= offspring.size()) core::fault("replace/nelder-mead: Shrink expects dim offspring individuals");
                if (taken >= fitness.size())
                    core::fault("replace/nelder-mead: Shrink expects dim offspring fitness values");
                place(pop, k, offspring[taken], fitness[taken]);
                ++taken;
            }
            break;
        }
        default:
            core::fault("internal error: entered unreachable code: replace/nelder-mead: invalid nm_phase byte " +
                        std::to_string(phase));
    }
    // Every branch ends here, so the next generate always finds a phase byte.
    bb.insert(keys::kPhase, static_cast<std::uint8_t>(next));
    // Displaced vertices and children left out go back to the run.
    ctx.recycle(std::move(offspring));
}

void register_nelder_mead(core::Registry& registry) {
    registry.add<core::Generator, NmGenerator>();
    registry.add<core::Replacer, NmReplacer>();
}

}  // namespace movra::components
