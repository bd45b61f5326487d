#pragma once
// Drawing primitives of the plan's one-page PDF export, and the process-wide
// page state they share: the open document, the plan-to-page mapping and the
// walls and rooms drawn so far.
//
// Page: 612 x 792 points, origin top left, y downwards. A plan point p (the
// scene's (x, z)) lands at (306, 396) + scale * (p - origin). Line widths are
// page points; plan lengths are scaled. Colours are (r, g, b, a).
//
// One document at a time, begun, drawn and ended by one export; every call
// is serialised by the page state's lock. Without an open page the
// primitives draw nothing.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vault {
class HWall;
class HRoom;
}  // namespace vault

inline constexpr float k_pdf_page_width = 612.0f;
inline constexpr float k_pdf_page_height = 792.0f;

// A text box in the plan text's own frame (origin at the page centre, y up
// the page, turned by the text's angle): lower-left corner and size.
struct PdfRect {
  float m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  friend bool operator==(const PdfRect&, const PdfRect&) = default;
};

// Plan objects are only looked at while their document is open; the lists
// are emptied when it ends.
struct PdfWallRecord {
  int m_number = 0;
  const vault::HWall* m_wall = nullptr;
  const vault::HRoom* m_left_room = nullptr;
  const vault::HRoom* m_right_room = nullptr;
};

struct PdfRoomRecord {
  int m_number = 0;
  std::string m_name;
  const vault::HRoom* m_room = nullptr;
  PdfRect m_label_rect;
};

// The plan point shown at the page centre and the points per metre; set by
// the export before any node draws (defaults (0, 0) and 30).
void pdf_set_plan_origin(glm::vec2 origin);
glm::vec2 pdf_plan_origin();
void pdf_set_plan_scale(float points_per_metre);
float pdf_plan_scale();
glm::vec2 pdf_plan_to_page(glm::vec2 plan_point);

// The next document is given up once the check says so (the application
// ends): the drawing asks pdf_giving_up between its items and stops, and
// the file's output fails, so that its completion stops early. Until the
// document ends; any thread may be the one asking.
void pdf_give_up_when(std::function<bool()> check);
bool pdf_giving_up();

// Resets the room counter and the lists and opens the file. False, with a
// line on standard error, when the file cannot be created.
bool pdf_begin_document(const std::string& path);
// Starts a 612 x 792 page; false without an open document.
bool pdf_begin_page();
// Completes the file and empties the lists. False when there was no
// document or the file could not be written completely.
bool pdf_end_document();
bool pdf_has_open_page();

int pdf_next_room_number();
void pdf_queue_wall(const PdfWallRecord& record);
void pdf_queue_room(const PdfRoomRecord& record);
std::vector<PdfWallRecord> pdf_queued_walls();
std::vector<PdfRoomRecord> pdf_queued_rooms();

// Helvetica in black; the box's top-left corner at the point, or its centre
// when centred. Returns the text's height.
float pdf_draw_page_text(const std::string& text, glm::vec2 point, bool centred, float font_size);
// The width pdf_draw_page_text would give that text (its widest line); 0
// without an open page.
float pdf_measure_page_text(const std::string& text, float font_size);
// Black, one point wide.
void pdf_draw_page_line(glm::vec2 from, glm::vec2 to);

void pdf_draw_plan_line(glm::vec2 from, glm::vec2 to, glm::vec4 colour, bool dashed, float width);
// Fewer than three points fill nothing.
void pdf_fill_plan_polygon(const std::vector<glm::vec2>& points, glm::vec4 colour, float width);
// Angles in degrees from +x towards +y of the page (downwards); clockwise
// runs towards decreasing angles.
void pdf_draw_plan_arc(glm::vec2 centre, bool clockwise, glm::vec4 colour, float radius, float start_angle,
                       float end_angle, float width);
// The text runs along `angle` (degrees, page space) with the mapped point at
// the middle of its box's bottom edge, or at its centre when centred.
PdfRect pdf_draw_plan_text(const std::string& text, glm::vec2 plan_point, glm::vec4 colour, bool framed,
                           glm::vec4 frame_colour, bool centred, float angle, float font_size, bool outlined,
                           glm::vec4 outline_colour);
