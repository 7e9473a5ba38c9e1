#include "scan/results_store.h"

#include <charconv>

#include "scan/name_mask.h"
#include "scan/scan_control.h"

namespace tallowin {

bool ScanResultsIni::hasKey(std::string_view section, std::string_view key) const
{
    const auto* s = this->section(section);
    return s && s->index.contains(foldKey(key));
}

const ScanResultsIni::Section* ScanResultsIni::section(std::string_view name) const
{
    const auto it = sectionIndex_.find(foldKey(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

ScanResultsIni::Section* ScanResultsIni::findSection(std::string_view name)
{
    const auto it = sectionIndex_.find(foldKey(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

ScanResultsIni::Section& ScanResultsIni::sectionFor(std::string_view name)
{
    if (auto* s = findSection(name))
        return *s;
    sectionIndex_.emplace(foldKey(name), sections_.size());
    sections_.push_back({std::string(name), {}, {}});
    return sections_.back();
}

void ScanResultsIni::write(std::string_view sectionName, std::string_view key, std::string value)
{
    auto& s = sectionFor(sectionName);
    const auto [it, inserted] = s.index.try_emplace(foldKey(key), s.entries.size());
    if (!inserted) {
        s.entries[it->second].value = std::move(value);
        return;
    }
    s.entries.push_back({std::string(key), std::move(value)});
}

bool ScanResultsIni::writeNew(std::string_view sectionName, std::string_view key, std::string& value)
{
    auto& s = sectionFor(sectionName);
    const auto [it, inserted] = s.index.try_emplace(foldKey(key), s.entries.size());
    if (!inserted)
        return false;
    s.entries.push_back({std::string(key), std::move(value)});
    return true;
}

std::string ScanResultsIni::read(std::string_view sectionName, std::string_view key) const
{
    const auto* s = section(sectionName);
    if (!s)
        return {};
    const auto it = s->index.find(foldKey(key));
    return it == s->index.end() ? std::string {} : s->entries[it->second].value;
}

std::size_t ScanResultsIni::keyCount(std::string_view sectionName) const
{
    const auto* s = section(sectionName);
    return s ? s->entries.size() : 0;
}

void ScanResultsIni::clear()
{
    sections_.clear();
    sectionIndex_.clear();
}

void ResultsStore::ClearResults()
{
    ScanResults.clear();
    OtherList.clear();
}

void ResultsStore::resetCounters()
{
    FilesFound = 0;
    FilesScanned = 0;
    CategoryCount.fill(0);
}

std::uint64_t ResultsStore::categoryTotal() const
{
    std::uint64_t sum = 0;
    for (int k = 1; k <= 6; ++k)
        sum += CategoryCount[static_cast<std::size_t>(k)];
    return sum;
}

bool ResultsStore::passesNameMask(std::string_view name) const
{
    return NameMask == kAllFiles || MatchesMask(name, NameMask);
}

Classification ClassifyFile(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.size() - dot < 3)
        return {"OTHER", 6};
    std::string e(fileName.substr(dot + 1, 3));
    for (auto& c : e)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    auto in = [&](std::string_view list) { return list.find(e) != std::string_view::npos; };

    if (in(".TXT.DOC.XLS.PPT.PDF.FB2.RTF.ODT.ODS.LOG"))
        return {(e == "ODT" || e == "ODS" || e == "LOG") ? std::string("DOC_OTHER") : e, 1};
    if (in(".JPG.JPE.GIF.PNG.BMP.ICO.PSD.CDR.TIF.SVG.TGA")) {
        if (e == "JPE")
            return {"JPG", 2};
        if (e == "TIF" || e == "SVG" || e == "TGA")
            return {"JPG_OTHER", 2};
        return {e, 2};
    }
    if (in(".MP3.WAV.AVI.MP4.MPG.MPE.FLV.WMA.WMV.MOV.VOB.M4A.M4B.M4P.RMV.AIF.DVF.FLA.DIV.MKV")) {
        std::string section = e;
        if (e == "MP4" || e == "MPE")
            section = "MPG";
        else if (e == "WMA")
            section = "WMV";
        if (std::string_view("MOV.M4A.M4B.M4P.RMV.AIF.DVF.FLA.DIV").find(e) != std::string_view::npos)
            section = "AVI_OTHER";
        return {section, 3};
    }
    if (in(".EXE.DLL.COM.SYS.MSI.DAT.OCX.RES.BAT.CAB")) {
        if (std::string_view("SYS.RES.CAB").find(e) != std::string_view::npos)
            return {"EXE_OTHER", 4};
        return {e, 4};
    }
    if (in(".HTM.HTML.CSS.PHP.JS"))
        return {e, 5};
    return {"OTHER", 6};
}

std::string AddFind(ResultsStore& store, Writer writer, const Classification& where, std::string_view name,
                    std::string value, Pump& pump)
{
    if (where.category == 6 && writer != Writer::RecycleBin) {
        std::string line(name);
        line += '=';
        line += value;
        store.OtherList.push_back(std::move(line));
        return std::string(name);
    }
    if (writer == Writer::RecycleBin) {
        store.ScanResults.write(where.section, name, std::move(value));
        return std::string(name);
    }
    if (store.ScanResults.writeNew(where.section, name, value))
        return std::string(name);
    const bool stemRule = writer == Writer::NtfsRecordScan || writer == Writer::NtfsDeepScan;
    const auto dot = name.rfind('.');
    const auto base = stemRule && dot != std::string_view::npos ? name.substr(0, dot) : name;
    const auto ext = stemRule && dot != std::string_view::npos ? name.substr(dot) : std::string_view {};
    for (std::uint64_t n = 1;; ++n) {
        pump.pump();
        auto key = std::string(base) + "(" + std::to_string(n) + ")" + std::string(ext);
        if (store.ScanResults.writeNew(where.section, key, value))
            return key;
    }
}

std::uint64_t FindValue::size() const
{
    std::uint64_t v = 0;
    const auto* first = sizeText.data();
    const auto [ptr, ec] = std::from_chars(first, first + sizeText.size(), v);
    return (ec == std::errc() && ptr == first + sizeText.size()) ? v : 0;
}

FindValue splitFindValue(std::string_view value)
{
    // The locator never holds "#", nor do the date and the size; a folder name may ("C# Projects"),
    // so the path is what lies between the first "#" and the last two.
    FindValue f;
    const auto first = value.find('#');
    if (first == std::string_view::npos) {
        f.locator = std::string(value);
        return f;
    }
    f.locator = std::string(value.substr(0, first));
    auto rest = value.substr(first + 1);
    const auto last = rest.rfind('#');
    if (last == std::string_view::npos) {
        f.path = std::string(rest);
        return f;
    }
    const auto beforeLast = last == 0 ? std::string_view::npos : rest.rfind('#', last - 1);
    if (beforeLast == std::string_view::npos) {
        f.path = std::string(rest.substr(0, last));
        f.date = std::string(rest.substr(last + 1));
        return f;
    }
    f.path = std::string(rest.substr(0, beforeLast));
    f.date = std::string(rest.substr(beforeLast + 1, last - beforeLast - 1));
    f.sizeText = std::string(rest.substr(last + 1));
    return f;
}

std::string joinFindValue(std::string_view locator, std::string_view path, std::string_view date, std::uint64_t size)
{
    std::string v;
    v.reserve(locator.size() + path.size() + date.size() + 24);
    v.append(locator).append("#").append(path).append("#").append(date).append("#").append(std::to_string(size));
    return v;
}

}  // namespace tallowin
