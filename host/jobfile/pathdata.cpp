/*
 * Turns path text into records of 28.4 points. The parser walks the text once, taking a command
 * letter or repeating the last one, and keeps the current point in doubles so that relative moves
 * do not add up rounding errors. Each finished point is converted to fixed point and handed to the
 * builder, which groups points into records and sets the subpath flags. An error is thrown from
 * wherever it is found, so the caller gets either a whole path or none.
 */
#include "jobfile/pathdata.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vq::host {

std::optional<FIX> ToFix(double pixels) {
  // Scales to sixteenths, then rounds: 2.1 gives 33.6, plus 0.5 is 34.1, so 34. Using floor
  // instead of a plain cast keeps halves going up for negative values too.
  const double sixteenths = std::floor(pixels * 16.0 + 0.5);
  // 28.4 keeps 27 bits of whole pixels and a sign.
  if (!std::isfinite(sixteenths) || sixteenths < -2147483648.0 || sixteenths > 2147483647.0) {
    // The range test has to come before the cast, since converting a double that does not fit is
    // undefined. It also catches the infinity strtod returns for a number such as "1e999".
    return std::nullopt;
  }
  return static_cast<FIX>(sixteenths);
}

namespace {

struct Point {
  double x = 0, y = 0;
};

// Collects the figures' records: points join the run under way when it is of the same kind,
// else a new record starts.
class RecordBuilder {
 public:
  explicit RecordBuilder(PathSpec& path) : path_(path) {}

  // Ends the previous figure unclosed and only remembers the start. No record exists until the
  // first Add, which is how a lone move leaves nothing behind.
  void MoveTo(POINTFIX start) {
    EndFigure(false);
    start_ = start;
    open_ = true;
  }

  bool Open() const { return open_; }

  void Add(bool bezier, POINTFIX point) {
    if (!current_ || bezier != runIsBezier_) {
      PathRecord record;
      record.flags = bezier ? PD_BEZIERS : 0;
      // Only the figure's first record carries the start point; later ones continue from the last
      // point of the record before. "M0 0 L9 0 C..." gives a line record of 2 points, then a
      // Bézier record of 3.
      if (!current_ && figureFirst_ == path_.records.size()) {
        record.flags |= PD_BEGINSUBPATH;
        record.points.push_back(start_);
      }
      path_.records.push_back(std::move(record));
      current_ = true;
      runIsBezier_ = bezier;
    }
    path_.records.back().points.push_back(point);
  }

  // Ends the figure under way; a figure that never drew leaves nothing behind.
  void EndFigure(bool close) {
    // The size comparison keeps the end flags off the previous figure's last record when this one
    // drew nothing. A second Z in a row changes nothing, since `open_` is already false.
    if (open_ && path_.records.size() > figureFirst_) {
      path_.records.back().flags |= PD_ENDSUBPATH | (close ? PD_CLOSEFIGURE : 0);
    }
    open_ = false;
    current_ = false;
    figureFirst_ = path_.records.size();
  }

 private:
  PathSpec& path_;
  POINTFIX start_{};
  bool open_ = false;
  bool current_ = false;  // a record of this figure is being filled
  bool runIsBezier_ = false;
  size_t figureFirst_ = 0;  // index of the figure's first record
};

class PathDataParser {
 public:
  explicit PathDataParser(std::string_view data) : data_(data) {}

  PathSpec Parse() {
    PathSpec path;
    RecordBuilder builder(path);
    SkipSeparators();
    // Checking the first character is enough to give every drawing command a current point, and it
    // also means `command` is set before a bare number can reuse it.
    if (at_ < data_.size() && data_[at_] != 'M' && data_[at_] != 'm') {
      Fail("the path must start with a move (M or m)");
    }
    char command = 0;
    while (SkipSeparators(), at_ < data_.size()) {
      const char c = data_[at_];
      if (IsCommandLetter(c)) {
        command = c;
        ++at_;
      } else if (!StartsNumber(c)) {
        Fail(std::string("'") + c + "' is not a path command or a number");
      } else if (command == 'Z' || command == 'z') {
        Fail("Z takes no coordinates");
      }
      Command(command, builder);
      // Coordinates after a move draw lines.
      if (command == 'M') command = 'L';
      if (command == 'm') command = 'l';
    }
    builder.EndFigure(false);
    return path;
  }

 private:
  static bool IsCommandLetter(char c) {
    switch (c) {
      case 'M':
      case 'm':
      case 'L':
      case 'l':
      case 'H':
      case 'h':
      case 'V':
      case 'v':
      case 'C':
      case 'c':
      case 'Z':
      case 'z':
        return true;
      default:
        return false;
    }
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool StartsNumber(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.'; }

  void Command(char command, RecordBuilder& builder) {
    // In ASCII the lower-case letters all follow the upper-case ones, so this one comparison tells
    // relative from absolute.
    const bool relative = command >= 'a';
    const auto base = [&](Point p) {
      return relative ? Point{current_.x + p.x, current_.y + p.y} : p;
    };
    switch (command) {
      case 'M':
      case 'm': {
        // Remembered before the coordinates are read, so that a range error points at where they
        // begin and not past their end.
        const size_t where = at_;
        current_ = base(Pair());
        figureStart_ = current_;
        builder.MoveTo(Fix(current_, where));
        return;
      }
      case 'L':
      case 'l': {
        const size_t where = at_;
        LineTo(builder, base(Pair()), where);
        return;
      }
      case 'H':
      case 'h': {
        const size_t where = at_;
        const double x = Number();
        LineTo(builder, {relative ? current_.x + x : x, current_.y}, where);
        return;
      }
      case 'V':
      case 'v': {
        const size_t where = at_;
        const double y = Number();
        LineTo(builder, {current_.x, relative ? current_.y + y : y}, where);
        return;
      }
      case 'C':
      case 'c': {
        const size_t where = at_;
        // The declarators are evaluated from left to right, so the pairs are read in text order.
        // In the relative form all three are offsets from the curve's starting point, so
        // `current_` must not change until the curve is complete.
        const Point c1 = base(Pair()), c2 = base(Pair()), end = base(Pair());
        Reopen(builder);
        builder.Add(true, Fix(c1, where));
        builder.Add(true, Fix(c2, where));
        builder.Add(true, Fix(end, where));
        current_ = end;
        return;
      }
      case 'Z':
      case 'z':
        builder.EndFigure(true);
        // A drawing command after a close starts the next figure at this one's start.
        current_ = figureStart_;
        return;
    }
  }

  void LineTo(RecordBuilder& builder, Point to, size_t where) {
    Reopen(builder);
    builder.Add(false, Fix(to, where));
    current_ = to;
  }

  void Reopen(RecordBuilder& builder) {
    // After a Z no figure is open, so "M5 5 L9 5 Z L9 9" begins its second figure at 5,5.
    if (!builder.Open()) builder.MoveTo(Fix(current_, at_));
  }

  POINTFIX Fix(Point p, size_t where) {
    const auto x = ToFix(p.x), y = ToFix(p.y);
    if (!x || !y) {
      // Moves the position back first, because Fail reports wherever `at_` stands.
      at_ = where;
      Fail("the point is outside the range of 28.4 coordinates");
    }
    return {*x, *y};
  }

  Point Pair() {
    const double x = Number();
    const double y = Number();
    return {x, y};
  }

  // A number: sign, digits with an optional point, an optional exponent ("-.5", "1e2");
  // the next sign or a second point starts the next number ("10-5", ".5.5").
  double Number() {
    SkipSeparators();
    const size_t start = at_;
    size_t i = at_;
    if (i < data_.size() && (data_[i] == '-' || data_[i] == '+')) ++i;
    size_t digits = 0;
    while (i < data_.size() && IsDigit(data_[i])) ++i, ++digits;
    if (i < data_.size() && data_[i] == '.') {
      ++i;
      while (i < data_.size() && IsDigit(data_[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "-" and
    // "." do not.
    if (digits == 0) {
      at_ = start;
      Fail(at_ < data_.size() ? "a number is expected" : "a number is expected, not the end");
    }
    if (i < data_.size() && (data_[i] == 'e' || data_[i] == 'E')) {
      size_t e = i + 1;
      if (e < data_.size() && (data_[e] == '-' || data_[e] == '+')) ++e;
      // Once an "e" follows the digits an exponent is required; "1e" or "1e+" is an error, not the
      // number 1.
      if (e >= data_.size() || !IsDigit(data_[e])) {
        at_ = e;
        Fail("the exponent has no digits");
      }
      while (e < data_.size() && IsDigit(data_[e])) ++e;
      i = e;
    }
    // strtod needs a terminated string, which a view does not promise, so exactly the scanned
    // characters are copied.
    const std::string text(data_.substr(start, i - start));
    at_ = i;
    return std::strtod(text.c_str(), nullptr);
  }

  void SkipSeparators() {
    while (at_ < data_.size() && (data_[at_] == ' ' || data_[at_] == ',' || data_[at_] == '\t' ||
                                  data_[at_] == '\n' || data_[at_] == '\r')) {
      ++at_;
    }
  }

  [[noreturn]] void Fail(const std::string& what) const { throw PathDataError{at_ + 1, what}; }

  // Only a view: the text must stay alive for as long as the parser does.
  std::string_view data_;
  size_t at_ = 0;
  Point current_;
  Point figureStart_;
};

}  // namespace

PathSpec ParsePathData(std::string_view data) { return PathDataParser(data).Parse(); }

}  // namespace vq::host
