/*
 * Writes the window tables, the menu, the drawings and a few computed rules as one JSON object, by
 * plain string concatenation. LayoutsJson at the end assembles it from the helpers above it, each
 * of which returns a complete JSON value, so that the caller adds just the keys and commas. Text
 * goes through JsonString, fractional numbers through Number, and enum values become names looked
 * up by position in small constant tables. Nothing is kept between calls.
 */
#include "layout_json.h"

#include "drawings.h"
#include "form1_layout.h"
#include "form1_logic.h"
#include "image_formats.h"
#include "json_text.h"
#include "note_about_layout.h"
#include "spin_edit_rules.h"
#include "window_frame.h"

#include <string_view>

namespace quorbin {

namespace {

// Trims zeros from the end and then the point itself: 2.500000 becomes 2.5, and 10.000000 shrinks
// to "10." and then "10". The loop asks for the point each time round, so it stops there instead
// of eating the zero of the 10. It relies on to_string writing the decimal separator as a point,
// which the C locale decides.
std::string Number(double value) {
    std::string text = std::to_string(value);
    // to_string gives six decimals; the page needs no trailing zeros.
    while (text.find('.') != std::string::npos && (text.back() == '0' || text.back() == '.'))
        text.pop_back();
    return text;
}

// Meaning goes by position: the third and fourth numbers are width and height, not the right and
// bottom edges.
std::string RectJson(const TRect& rect) {
    return "[" + std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
           std::to_string(rect.Width) + "," + std::to_string(rect.Height) + "]";
}

std::string FontJson(const TFontSpec& font) {
    return std::string("{\"family\":") + JsonString(font.Family) +
           ",\"pixelHeight\":" + std::to_string(font.PixelHeight) +
           ",\"bold\":" + (font.Bold ? "true" : "false") +
           ",\"underline\":" + (font.Underline ? "true" : "false") + "}";
}

// Indexed by the numeric value of the control's kind, with no range check. A kind added to or
// moved in the enum needs the same change here, or controls get a wrong name or the read runs past
// the end. The name tables below follow the same rule.
constexpr std::string_view kKindNames[] = {"GroupBox",   "CheckBox", "SpinEdit", "Label",
                                           "RadioGroup", "Panel",    "BitBtn",   "Image"};
// A control without a glyph is written as the name "None", not as null. The other names double as
// the keys of "glyphs" in LayoutsJson.
constexpr std::string_view kGlyphNames[] = {"None", "OK", "Cancel", "Retry"};
constexpr std::string_view kPictureNames[] = {"None", "ProgramIcon", "AboutPicture"};

// Each key is written for every control, so a reader need not test for missing ones; what is
// absent shows in the value.
std::string ControlJson(const TControlLayout& control) {
    std::string out = "{\"parent\":" + std::to_string(control.Parent);
    out += ",\"name\":" + JsonString(control.Name);
    out += ",\"kind\":" + JsonString(kKindNames[static_cast<int>(control.Kind)]);
    out += ",\"place\":" + RectJson(control.Place);
    // A null caption turns into an empty string, while a null tooltip or font below stays a JSON
    // null and can be told from an empty one.
    out += ",\"caption\":" + JsonString(control.Caption ? control.Caption : "");
    out += ",\"tabOrder\":" + std::to_string(control.TabOrder);
    out += ",\"toolTip\":" + (control.ToolTip ? JsonString(control.ToolTip) : "null");
    out += ",\"glyph\":" + JsonString(kGlyphNames[static_cast<int>(control.Glyph)]);
    out += ",\"font\":" + (control.Font ? FontJson(*control.Font) : "null");
    // The sum starts from a std::string because both branches on the right are bare character
    // pointers, and two pointers cannot be added.
    out += std::string(",\"wordWrap\":") + (control.WordWrap ? "true" : "false");
    out += std::string(",\"centred\":") + (control.Centred ? "true" : "false");
    out += std::string(",\"black\":") + (control.Black ? "true" : "false");
    out += ",\"picture\":" + JsonString(kPictureNames[static_cast<int>(control.Picture)]);
    out += "}";
    return out;
}

std::string WindowJson(const TWindowLayout& window) {
    std::string out = "{\"name\":" + JsonString(window.Name);
    out += ",\"caption\":" + JsonString(window.Caption);
    out += std::string(",\"dialog\":") + (window.Frame == TFrameKind::Dialog ? "true" : "false");
    out += ",\"size\":[" + std::to_string(window.Size.Width) + "," +
           std::to_string(window.Size.Height) + "]";
    // The computed client size goes out whether or not the table gives one; "clientSizeGiven"
    // tells the two cases apart.
    const TSize client = ClientSizeOf(window);
    out += ",\"clientSize\":[" + std::to_string(client.Width) + "," +
           std::to_string(client.Height) + "]";
    out += std::string(",\"clientSizeGiven\":") + (window.ClientSizeGiven ? "true" : "false");
    out += std::string(",\"hasMenu\":") + (window.HasMenu ? "true" : "false");
    out += ",\"font\":" + FontJson(window.Font);
    out += ",\"controls\":[";
    // Controls are written in table order, so that a position in this array is the control's row.
    for (std::size_t i = 0; i < window.Controls.size(); ++i) {
        if (i)
            out += ',';
        out += ControlJson(window.Controls[i]);
    }
    out += "],\"creationOrder\":[";
    const std::vector<int> order = CreationOrder(window.Controls);
    for (std::size_t i = 0; i < order.size(); ++i)
        out += (i ? "," : "") + std::to_string(order[i]);
    // Runs parallel to "controls": entry i is the place of control i. PlaceInWindow gets the whole
    // table, not just the one control.
    out += "],\"placesInWindow\":[";
    for (std::size_t i = 0; i < window.Controls.size(); ++i)
        out += (i ? "," : "") + RectJson(PlaceInWindow(window.Controls, static_cast<int>(i)));
    out += "]}";
    return out;
}

std::string ColorJson(const TColor& color) {
    return "[" + std::to_string(color.Red) + "," + std::to_string(color.Green) + "," +
           std::to_string(color.Blue) + "]";
}

// In the order of the shape kinds' enum, like the name tables above.
constexpr std::string_view kShapeNames[] = {"Polyline",         "Polygon", "Rectangle",
                                            "RoundedRectangle", "Ellipse", "Arc"};

std::string DrawingJson(const TDrawing& drawing) {
    std::string out = "{\"width\":" + std::to_string(drawing.Width) +
                      ",\"height\":" + std::to_string(drawing.Height) + ",\"shapes\":[";
    bool first = true;
    for (const TShape& shape : drawing.Shapes) {
        out += first ? "" : ",";
        first = false;
        out += "{\"kind\":" + JsonString(kShapeNames[static_cast<int>(shape.Kind)]);
        // A shape without a pen or a brush lacks that key altogether, unlike the nulls of
        // ControlJson, so a reader has to test for its presence.
        if (shape.Pen)
            out += ",\"pen\":{\"color\":" + ColorJson(shape.Pen->Color) +
                   ",\"width\":" + Number(shape.Pen->Width) +
                   ",\"round\":" + (shape.Pen->Round ? "true" : "false") + "}";
        if (shape.Brush)
            out += ",\"brush\":" + ColorJson(*shape.Brush);
        // Points, box, radius and angles are written for each shape whatever its kind. Points are
        // nested pairs: (0, 1.5) and (3, 4) give [[0,1.5],[3,4]], and a shape without points gives
        // [].
        out += ",\"points\":[";
        for (std::size_t i = 0; i < shape.Points.size(); ++i)
            out += (i ? ",[" : "[") + Number(shape.Points[i].X) + "," + Number(shape.Points[i].Y) +
                   "]";
        out += "],\"box\":[" + Number(shape.Box.Left) + "," + Number(shape.Box.Top) + "," +
               Number(shape.Box.Width) + "," + Number(shape.Box.Height) + "]";
        out += ",\"radius\":" + Number(shape.Radius) +
               ",\"startAngle\":" + Number(shape.StartAngle) +
               ",\"spanAngle\":" + Number(shape.SpanAngle) + "}";
    }
    out += "]}";
    return out;
}

// The command goes out both as its number and as its name. The names follow the order of
// TMenuCommand, so a new command needs its name at the matching position.
std::string MenuJson() {
    constexpr std::string_view kCommandNames[] = {"OpenSubmenu", "QuitWithoutSaving", "SaveAndExit",
                                                  "ShowNote", "ShowAbout"};
    std::string out = "[";
    bool first = true;
    for (const TMenuEntry& entry : Form1Menu()) {
        out += first ? "" : ",";
        first = false;
        out += "{\"parent\":" + std::to_string(entry.Parent) +
               ",\"name\":" + JsonString(entry.Name) + ",\"caption\":" + JsonString(entry.Caption) +
               ",\"command\":" + std::to_string(static_cast<int>(entry.Command)) +
               ",\"commandName\":" + JsonString(kCommandNames[static_cast<int>(entry.Command)]) +
               "}";
    }
    return out + "]";
}

// The printable characters a spin edit takes when typed, by the same rule
// as the desktop faces, for each decimal separator a browser's language may
// have: the page filters typed keys without asking the engine each time.
std::string SpinEditTypedJson() {
    // The upper bound must stay below 0x7f: where char is signed, that is its largest value, and c
    // could never pass it to end the loop.
    constexpr char kFirstPrintable = 0x20, kLastPrintable = 0x7e;
    std::string out = "{";
    bool first = true;
    // The separator becomes the key, so the result has two entries, "." and ",", each holding its
    // accepted characters in ascending order as one string.
    for (char separator : {'.', ','}) {
        std::string accepted;
        for (char c = kFirstPrintable; c <= kLastPrintable; ++c)
            if (IsSpinEditChar(static_cast<char32_t>(c), static_cast<char32_t>(separator)))
                accepted += c;
        out +=
            (first ? "" : ",") + JsonString(std::string(1, separator)) + ":" + JsonString(accepted);
        first = false;
    }
    return out + "}";
}

// The kinds of image file of the core's one table: the page names and
// offers those its own engines read, which are the ones it opens.
std::string ImageKindsJson() {
    std::string out = "[";
    bool first = true;
    for (const TImageFileKind& kind : ImageFileKinds()) {
        out += first ? "{" : ",{";
        first = false;
        out += "\"name\":" + JsonString(kind.Name) + ",\"title\":" + JsonString(kind.Title) +
               ",\"own\":" + (kind.OwnReader ? "true" : "false") + ",\"extensions\":[";
        for (std::size_t i = 0; i < kind.Extensions.size(); ++i)
            out += (i ? "," : "") + JsonString(kind.Extensions[i]);
        out += "]}";
    }
    return out + "]";
}

} // namespace

std::string LayoutsJson() {
    // The reference is used until the end of the function, so the table behind Form1Layout has to
    // outlive this call.
    const TControlLayout& radio = Form1Layout().Controls[Row(TForm1Control::RadioGroup1)];
    std::string out = "{\"title\":" + JsonString(kApplicationTitle);
    out += ",\"form1\":" + WindowJson(Form1Layout());
    out += ",\"menu\":" + MenuJson();
    out += ",\"form2\":" + WindowJson(Form2Layout());
    out += ",\"about\":" + WindowJson(AboutBoxLayout());
    // Keys match the names in kGlyphNames, so a control's "glyph" value finds its drawing here;
    // "None" has no entry. The pictures below pair with kPictureNames in the same way.
    out += ",\"glyphs\":{\"OK\":" + DrawingJson(ButtonGlyphDrawing(TBitBtnKind::OK)) +
           ",\"Cancel\":" + DrawingJson(ButtonGlyphDrawing(TBitBtnKind::Cancel)) +
           ",\"Retry\":" + DrawingJson(ButtonGlyphDrawing(TBitBtnKind::Retry)) + "}";
    out += ",\"pictures\":{\"ProgramIcon\":" + DrawingJson(ProgramIconDrawing()) +
           ",\"AboutPicture\":" + DrawingJson(AboutPictureDrawing()) + "}";
    // Enough places for the longer list, with network.
    const std::vector<TRect> places =
        RadioEntryPlaces({radio.Place.Width, radio.Place.Height},
                         static_cast<int>(TMenuDefaultList::MenuDefaultEntries(true).size()));
    out += ",\"spinEditTyped\":" + SpinEditTypedJson();
    out += ",\"imageKinds\":" + ImageKindsJson();
    out += ",\"radioPlaces\":[";
    for (std::size_t i = 0; i < places.size(); ++i)
        out += (i ? "," : "") + RectJson(places[i]);
    out += "],\"radioPlacesShort\":[";
    // The shorter list is laid out afresh instead of taking the first places of the longer one,
    // because the number of entries is an input to RadioEntryPlaces. Both calls pass just the size
    // of the box, so the places do not depend on where the box stands in the window.
    const std::vector<TRect> shortPlaces =
        RadioEntryPlaces({radio.Place.Width, radio.Place.Height},
                         static_cast<int>(TMenuDefaultList::MenuDefaultEntries(false).size()));
    for (std::size_t i = 0; i < shortPlaces.size(); ++i)
        out += (i ? "," : "") + RectJson(shortPlaces[i]);
    out += "]}";
    return out;
}

} // namespace quorbin
