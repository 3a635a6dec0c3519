#include "develop/pssdk/process/CfaScaler.h"

#include <algorithm>

namespace crwprocess {

CfaScaler::CfaScaler(const DevelopParams& params) : black_(params.black) {
  const auto& wb = params.whiteBalance;
  const double least = std::min({wb[0], wb[1], wb[2]});
  const double range = static_cast<double>(params.white) - params.black;
  for (size_t c = 0; c < 3; ++c) factor_[c] = static_cast<float>(wb[c] / least * 65535.0 / range);
}

}  // namespace crwprocess
