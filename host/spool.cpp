/*
 * Buffers spool bytes with their routes until a sink takes them.
 */
#include "spool.h"

namespace vq::host {

void SpoolStream::Append(SpoolRoute route, const void* data, size_t length) {
  if (length == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // size() must be read before the insert: 10 bytes sent and 5 held give 15.
  chunks_.push_back({route, size(), length});
  bytes_.insert(bytes_.end(), bytes, bytes + length);
}

void SpoolStream::SendTo(const SpoolSink& sink) {
  if (bytes_.empty()) return;
  sink(bytes_.data(), bytes_.size());
  sent_ += bytes_.size();
  bytes_.clear();
  chunks_.clear();
}

}  // namespace vq::host
