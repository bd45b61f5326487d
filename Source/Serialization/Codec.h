#pragma once
// Binary and text encoding of the schema messages, kept behind plain functions
// so callers need not include the protobuf headers.
#include <cstddef>
#include <string>

namespace google::protobuf {
class Message;
}

namespace serialization {

// Clears the message, merges the bytes and runs the required-field check.
// False on malformed bytes or a missing required field; the message keeps
// everything read before or besides the fault.
bool parse(google::protobuf::Message& message, const void* data, std::size_t size);
bool parse(google::protobuf::Message& message, const std::string& bytes);

// Binary form. A message read from a damaged file may lack required fields;
// it is still written whole (with an error line) rather than dropped.
std::string serialize(const google::protobuf::Message& message);

// Text format, UTF-8 strings unescaped.
std::string toText(const google::protobuf::Message& message);
bool parseText(const std::string& text, google::protobuf::Message& message);

}  // namespace serialization
