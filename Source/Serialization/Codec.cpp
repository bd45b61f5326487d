/*
 * Keeps protobuf's binary and text encoding behind plain functions. Binary parsing guards the int
 * size that ParseFromArray takes, and serialisation writes even an incomplete message after
 * logging what it lacks.
 */
#include "Serialization/Codec.h"

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <iostream>
#include <limits>

namespace serialization {

bool parse(google::protobuf::Message& message, const void* data, std::size_t size) {
  // A size above INT_MAX cannot be handed to ParseFromArray. The message is cleared, so it keeps
  // nothing from before, and false is returned.
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    message.Clear();
    return false;
  }
  return message.ParseFromArray(data, static_cast<int>(size));
}

bool parse(google::protobuf::Message& message, const std::string& bytes) {
  return parse(message, bytes.data(), bytes.size());
}

std::string serialize(const google::protobuf::Message& message) {
  if (!message.IsInitialized()) {
    std::cerr << "[libprotobuf ERROR] Serializing " << message.GetTypeName()
              << " with missing required fields: " << message.InitializationErrorString()
              << '\n';
  }
  // The partial form skips the required-field check, so missing fields never stop the write.
  return message.SerializePartialAsString();
}

std::string toText(const google::protobuf::Message& message) {
  return message.Utf8DebugString();
}

bool parseText(const std::string& text, google::protobuf::Message& message) {
  return google::protobuf::TextFormat::ParseFromString(text, &message);
}

}  // namespace serialization
