// Algorithm spec texts shared by the algorithm-spec reader/writer tests, the JSON
// fuzzer's seeds and the JSON benchmark.
#pragma once

namespace movra::test_data {

// The algorithm spec that the CMA-ES preset with IPOP restarts builds for 10 dimensions and
// a budget of 20000, laid out exactly as the algorithm-spec writer writes it.
inline constexpr const char* kCmaesIpopText = R"({
  "name": "cma-es/ipop",
  "pop_size": 10,
  "init": {
    "kind": "init/uniform"
  },
  "boundary": {
    "kind": "boundary/clamp"
  },
  "stages": [
    {
      "generator": {
        "kind": "gen/cma"
      },
      "replacer": {
        "kind": "replace/cma-update"
      }
    }
  ],
  "termination": {
    "budget": 20000,
    "target": null
  },
  "restart": {
    "kind": "restart/stagnation",
    "factor": 2.0,
    "max_pop": 512,
    "patience": 2000,
    "sizing": "ipop"
  }
})";

}  // namespace movra::test_data
