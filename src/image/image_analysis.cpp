#include "image/image_analysis.h"

namespace tavrek {

ImageAnalysis analyse_image(const std::filesystem::path&) { return {}; }

}  // namespace tavrek
