// Any bytes read as a streamed value (then converted to every type, compared
// and combined), or as a date picture and a text to read and print with it,
// must either work or raise an engine or conversion error.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "sqlengine/sql/value/byte_stream.h"
#include "sqlengine/sql/value/date_formater.h"
#include "sqlengine/sql/value/orq_variant.h"

namespace {

using namespace duz;

template <class F>
void Guarded(F f) {
  try {
    f();
  } catch (const Exception&) {
  }
}

void StreamedValue(const uint8_t* data, size_t size) {
  TORQMemoryByteStream stream(std::vector<uint8_t>(data, data + size));
  TORQVariant a, b;
  Guarded([&] { a.LoadFromStream(stream); });
  Guarded([&] { b.LoadFromStream(stream); });
  for (uint8_t t = 1; t <= kBaseTypeCount; ++t) {
    TORQVariant c(a);
    Guarded([&] { c.CastTo(t); });
    Guarded([&] { (void)c.Compare(b, true, true, true); });
    Guarded([&] { (void)c.AsString(); });
    Guarded([&] { (void)c.AsDateTime(); });
    c.SetType(t);
  }
  Guarded([&] { (void)a.Compare(b); });
  for (int op = 0; op < 4; ++op) {
    TORQVariant c(a);
    Guarded([&] {
      if (op == 0) c.Add(b);
      if (op == 1) c.Multiply(b);
      if (op == 2) c.Divide(b);
      if (op == 3) c.Negate();
    });
  }
  TORQMemoryByteStream out;
  Guarded([&] { a.SaveToStream(out); });
}

void Picture(std::string_view input) {
  size_t cut = input.find('\n');
  std::string_view picture = input.substr(0, cut);
  std::string_view text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  TDateFormater f(picture);
  (void)f.MaxTextLength();
  (void)f.ResultType();
  double value = 0;
  Guarded([&] { value = f.Parse(text); });
  Guarded([&] { (void)f.Format(value); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    StreamedValue(data + 1, size - 1);
  else
    Picture(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
