/*
 * The document is held in memory as a list of paragraphs; AddPicture extends the list, and Save
 * rebuilds both XML parts from it and puts them into the archive with the new PNG. The PNG bytes
 * of earlier pictures are not kept here but stay in the file on disk, which must remain in place
 * between calls. The picture number gives the part's name, the relationship id and the paragraph's
 * reference. Save reads list and count, so both advance before it runs and go back when it throws.
 */
#include "platform/docx/docx_writer.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include <pugixml.hpp>

#include "core/errors.h"

namespace quelm {
namespace {

constexpr const char* MainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* ImageRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The png default covers picture parts by their extension, so this part need not change as
// pictures are added.
constexpr const char* ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
constexpr const char* PackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// A picture at 96 pixels an inch is 9525 EMU a pixel; the page's text area of
// a letter or A4 page with 1-inch margins takes 6.3 by 9 inches of it.
constexpr int64_t EmuPerPixel = 9525;
// In EMU, 914400 to the inch, that is 5760720 by 8229600, or 604.8 by 864 pixels.
constexpr int64_t MaxCx = 6 * 914400 + 274320, MaxCy = 9 * 914400;

// The XML declaration every part of the package starts with.
void Declare(pugi::xml_document& doc)
{
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
}

std::string Serialised(const pugi::xml_document& doc)
{
    // pugixml adds no declaration of its own because Declare has already put one in.
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

// Text that XML 1.0 cannot hold (control characters other than tab) becomes blanks.
std::string XmlText(std::string text)
{
    // Without the cast, the bytes of a multi-byte UTF-8 character (0x80 and above) could count as
    // negative and be blanked. A line feed becomes a blank too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
    return text;
}

// Relative to word/, as the relationship target needs it; Save puts word/ in front for the archive
// entry.
std::string PictureName(int32_t n) { return "media/image" + std::to_string(n) + ".png"; }

// The archive open for one save, discarded unless closed.
struct Archive {
    zip_t* z = nullptr;
    ~Archive()
    {
        if (z) zip_discard(z);
    }
};

}  // namespace

DocxWriter::DocxWriter(std::string FileN) : fileN_(std::move(FileN)) { paragraphs_.push_back({}); }

void DocxWriter::AddPicture(const std::vector<uint8_t>& Png, int32_t WidthPx, int32_t HeightPx,
                            const std::vector<std::string>& Captions)
{
    const auto before = paragraphs_.size();
    const int32_t picture = pictures_ + 1;
    int64_t cx = std::max<int64_t>(WidthPx, 1) * EmuPerPixel, cy = std::max<int64_t>(HeightPx, 1) * EmuPerPixel;
    // One factor for both sides keeps the proportions, and the 1.0 keeps small pictures from being
    // enlarged. A picture of 1200 x 800 pixels is 11430000 x 7620000 EMU; the width ratio 0.504 is
    // the smallest, so it is shown at about 5760720 x 3840480. Sides were raised to at least 1
    // pixel above, so nothing divides by zero.
    const double shrink = std::min({1.0, static_cast<double>(MaxCx) / cx, static_cast<double>(MaxCy) / cy});
    cx = std::max<int64_t>(static_cast<int64_t>(cx * shrink), 1);
    cy = std::max<int64_t>(static_cast<int64_t>(cy * shrink), 1);

    paragraphs_.push_back({});
    paragraphs_.push_back({"", picture, cx, cy});
    for (const std::string& line : Captions) paragraphs_.push_back({XmlText(line)});
    // Set before Save, which names the new part by this count and starts a new archive when it is
    // 1.
    pictures_ = picture;
    try {
        Save(Png);
    } catch (...) {
        // After a failed first picture the count is 0 again, so the next try creates the archive
        // afresh; after a later failure the next try reuses the number.
        paragraphs_.resize(before);
        pictures_ = picture - 1;
        throw;
    }
}

std::string DocxWriter::DocumentXml() const
{
    pugi::xml_document doc;
    Declare(doc);
    auto document = doc.append_child("w:document");
    document.append_attribute("xmlns:w") = MainNs;
    document.append_attribute("xmlns:r") = RelNs;
    document.append_attribute("xmlns:wp") = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
    document.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
    document.append_attribute("xmlns:pic") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
    auto body = document.append_child("w:body");

    for (const Paragraph& p : paragraphs_) {
        auto para = body.append_child("w:p");
        if (p.Picture == 0) {
            // The bare w:p already appended stays and shows as an empty line.
            if (p.Text.empty()) continue;
            auto t = para.append_child("w:r").append_child("w:t");
            // Without this, Word drops blanks at the start and end of a caption.
            t.append_attribute("xml:space") = "preserve";
            t.text() = p.Text.c_str();
            continue;
        }
        const std::string n = std::to_string(p.Picture), cx = std::to_string(p.Cx), cy = std::to_string(p.Cy);
        auto inl = para.append_child("w:r").append_child("w:drawing").append_child("wp:inline");
        for (const char* side : {"distT", "distB", "distL", "distR"}) inl.append_attribute(side) = "0";
        // The size is written twice, here for the room taken in the text and in a:ext for the
        // drawn picture; both must agree.
        auto extent = inl.append_child("wp:extent");
        extent.append_attribute("cx") = cx.c_str();
        extent.append_attribute("cy") = cy.c_str();
        auto docPr = inl.append_child("wp:docPr");
        docPr.append_attribute("id") = n.c_str();
        docPr.append_attribute("name") = ("Map " + n).c_str();
        inl.append_child("wp:cNvGraphicFramePr").append_child("a:graphicFrameLocks").append_attribute(
            "noChangeAspect") = "1";
        auto data = inl.append_child("a:graphic").append_child("a:graphicData");
        data.append_attribute("uri") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
        auto pic = data.append_child("pic:pic");
        auto nv = pic.append_child("pic:nvPicPr");
        auto cNvPr = nv.append_child("pic:cNvPr");
        cNvPr.append_attribute("id") = "0";
        cNvPr.append_attribute("name") = ("image" + n + ".png").c_str();
        nv.append_child("pic:cNvPicPr");
        auto fill = pic.append_child("pic:blipFill");
        // Must match the Id that RelationshipsXml writes for this number, or the picture cannot be
        // found.
        fill.append_child("a:blip").append_attribute("r:embed") = ("rIdImage" + n).c_str();
        fill.append_child("a:stretch").append_child("a:fillRect");
        auto sp = pic.append_child("pic:spPr");
        auto xfrm = sp.append_child("a:xfrm");
        auto off = xfrm.append_child("a:off");
        off.append_attribute("x") = "0";
        off.append_attribute("y") = "0";
        auto ext = xfrm.append_child("a:ext");
        ext.append_attribute("cx") = cx.c_str();
        ext.append_attribute("cy") = cy.c_str();
        auto geom = sp.append_child("a:prstGeom");
        geom.append_attribute("prst") = "rect";
        geom.append_child("a:avLst");
    }
    return Serialised(doc);
}

std::string DocxWriter::RelationshipsXml() const
{
    pugi::xml_document doc;
    Declare(doc);
    auto rels = doc.append_child("Relationships");
    rels.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Lists all pictures so far, not just the new one, because Save replaces this part whole.
    for (int32_t n = 1; n <= pictures_; ++n) {
        auto r = rels.append_child("Relationship");
        r.append_attribute("Id") = ("rIdImage" + std::to_string(n)).c_str();
        r.append_attribute("Type") = ImageRel;
        r.append_attribute("Target") = PictureName(n).c_str();
    }
    return Serialised(doc);
}

void DocxWriter::Save(const std::vector<uint8_t>& Png)
{
    const auto fail = [this](const std::string& why) {
        return QuelmError("Cannot write the map document " + fileN_ + ": " + why);
    };
    // The first save drops whatever the file held; later ones open the existing archive, keep its
    // earlier pictures and fail if it is gone.
    const bool first = pictures_ == 1;
    int error = 0;
    Archive archive;
    // libzip writes the whole archive beside the file and renames it over the
    // file only when complete: a failure leaves the document as it was.
    archive.z = zip_open(fileN_.c_str(), first ? ZIP_CREATE | ZIP_TRUNCATE : 0, &error);
    if (!archive.z) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw fail(why);
    }
    // The texts must outlive zip_close, which reads them.
    const std::string document = DocumentXml(), relationships = RelationshipsXml();
    const auto add = [&](const std::string& name, const void* data, size_t size, bool store) {
        // The final 0 leaves the buffer with the caller, so Png too must stay unchanged until
        // zip_close.
        zip_source_t* source = zip_source_buffer(archive.z, data, size, 0);
        if (!source) throw fail(zip_strerror(archive.z));
        // Overwriting lets each later save replace the two XML parts under their old names instead
        // of failing on a duplicate.
        const zip_int64_t index = zip_file_add(archive.z, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds.
            zip_source_free(source);
            throw fail(zip_strerror(archive.z));
        }
        // A PNG is compressed already.
        if (store && zip_set_file_compression(archive.z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
            throw fail(zip_strerror(archive.z));
    };
    if (first) {
        add("[Content_Types].xml", ContentTypes, std::char_traits<char>::length(ContentTypes), false);
        add("_rels/.rels", PackageRels, std::char_traits<char>::length(PackageRels), false);
    }
    add("word/" + PictureName(pictures_), Png.data(), Png.size(), true);
    add("word/document.xml", document.data(), document.size(), false);
    add("word/_rels/document.xml.rels", relationships.data(), relationships.size(), false);
    // The data is read and written only here, so a full disk shows up now. On failure the handle
    // stays valid for the message and is then discarded by Archive.
    if (zip_close(archive.z) != 0) throw fail(zip_strerror(archive.z));
    // zip_close has freed the handle; clearing it keeps the destructor from discarding it again.
    archive.z = nullptr;
}

}  // namespace quelm
