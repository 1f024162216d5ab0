// The test probe: a small Win32 program run under Wine beside the trees. It reads one
// command per line on stdin (a JSON array of strings) and answers one JSON object per
// line on stdout: what the window system knows of a program's windows, registry values of
// any type, messages sent to windows, screen metrics. It also shows the wallpaper window
// that lies behind the trees and records the clicks that fall through to it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- JSON in and out -------------------------------------------------------

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string Utf8(const std::wstring& w) {
    // An empty string returns at once, because a zero length would make the size query below
    // report 0 just as a failure does.
    if (w.empty()) return {};
    // The first call only measures the UTF-8 length; the second fills a string of exactly that
    // size.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    // Same two-step pattern as Utf8: measure the wide length, then convert into a buffer of that
    // size.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// Parses ["a", "b", ...]: strings only, with the usual escapes.
bool ParseArgs(const std::string& line, std::vector<std::string>& args) {
    // Anything before the first bracket is ignored, and so is anything after the closing bracket.
    size_t i = line.find('[');
    if (i == std::string::npos) return false;
    ++i;
    for (;;) {
        // Spaces and commas between strings are skipped in any number, so ["a",,"b"] gives the
        // same two arguments as ["a", "b"].
        while (i < line.size() && (line[i] == ' ' || line[i] == ','))
            ++i;
        // Running out of input before the closing bracket is a bad request.
        if (i >= line.size()) return false;
        if (line[i] == ']') return true;
        if (line[i] != '"') return false;
        ++i;
        std::string s;
        while (i < line.size() && line[i] != '"') {
            char c = line[i++];
            if (c == '\\' && i < line.size()) {
                char e = line[i++];
                switch (e) {
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u': {
                    unsigned v = unsigned(std::strtoul(line.substr(i, 4).c_str(), nullptr, 16));
                    i += 4;
                    std::wstring w(1, wchar_t(v));
                    s += Utf8(w);
                    break;
                }
                default: s += e;
                }
            } else {
                s += c;
            }
        }
        // A string with no closing quote before the end of the line fails the whole request.
        if (i >= line.size()) return false;
        ++i;
        args.push_back(s);
    }
}

std::string Hex(const BYTE* p, DWORD n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (DWORD i = 0; i < n; ++i) {
        // Two lowercase digits per byte, high half first: the bytes 0x0A and 0xFF give "0aff".
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string Num(long long v) { return std::to_string(v); }
// Handles travel as signed decimal numbers, so tests can pass them back as they received them.
std::string Handle(HWND h) { return Num(static_cast<long long>(reinterpret_cast<INT_PTR>(h))); }
HWND ToHwnd(const std::string& s) {
    // Base 0 lets a test pass the handle in decimal, in hex with 0x, or with a leading 0 as octal.
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(s.c_str(), nullptr, 0)));
}

std::string Error(const std::string& what) { return "{\"error\":" + Quote(what) + "}"; }

// ---- windows ---------------------------------------------------------------

// The executable of every running process, from one snapshot: a snapshot is costly, and a
// query that took one per window kept the server busy for tens of milliseconds.
std::map<DWORD, std::wstring> ProcessNames() {
    std::map<DWORD, std::wstring> names;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // With no snapshot the map is empty and every window reports an empty exe.
    if (snap == INVALID_HANDLE_VALUE) return names;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
        names[e.th32ProcessID] = e.szExeFile;
    CloseHandle(snap);
    return names;
}

std::string BaseName(std::wstring path) {
    // Keeps what follows the last backslash or slash; a bare file name passes through unchanged.
    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos) path = path.substr(slash + 1);
    return Utf8(path);
}

// Executable names are compared without regard to case.
bool SameName(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

std::string TextOf(HWND h) {
    wchar_t buf[1024];
    // Titles longer than the buffer come back cut short; no text or a failed call gives an empty
    // string.
    int n = GetWindowTextW(h, buf, 1024);
    return Utf8(std::wstring(buf, size_t(n > 0 ? n : 0)));
}

std::string ClassOf(HWND h) {
    wchar_t buf[256];
    int n = GetClassNameW(h, buf, 256);
    return Utf8(std::wstring(buf, size_t(n > 0 ? n : 0)));
}

std::string RegionOf(HWND h) {
    // An empty region that GetWindowRgn fills with a copy of the window's region; it is deleted
    // again below.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // The type is always reported; ERROR here means the window has no region, and then no area or
    // rectangles are given.
    int type = GetWindowRgn(h, rgn);
    std::string out = "{\"type\":" + Num(type);
    if (type != ERROR) {
        // The first call only asks for the size of the region data; the second fills it.
        DWORD size = GetRegionData(rgn, 0, nullptr);
        std::vector<BYTE> data(size);
        long long area = 0;
        std::string rects;
        if (size && GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(data.data()))) {
            auto* rd = reinterpret_cast<RGNDATA*>(data.data());
            auto* r = reinterpret_cast<RECT*>(rd->Buffer);
            for (DWORD i = 0; i < rd->rdh.nCount; ++i) {
                // The area is the sum of the rectangles' areas: one rectangle [0,0,10,20] gives
                // 200.
                area += (long long)(r[i].right - r[i].left) * (r[i].bottom - r[i].top);
                if (!rects.empty()) rects += ",";
                rects += "[" + Num(r[i].left) + "," + Num(r[i].top) + "," + Num(r[i].right) + "," +
                         Num(r[i].bottom) + "]";
            }
        }
        out += ",\"area\":" + Num(area) + ",\"rects\":[" + rects + "]";
    }
    DeleteObject(rgn);
    return out + "}";
}

BOOL CALLBACK CollectText(HWND child, LPARAM lp) {
    auto* list = reinterpret_cast<std::vector<std::string>*>(lp);
    std::string text = TextOf(child);
    // Class and text are joined by the unit-separator byte into one string per child, split again
    // by StaticTexts; children without text are left out.
    if (!text.empty()) list->push_back(ClassOf(child) + "\x1f" + text);
    return TRUE;
}

std::string StaticTexts(HWND dialog) {
    std::vector<std::string> texts;
    // EnumChildWindows visits every descendant of the dialog, not only its direct children.
    EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&texts));
    std::string out;
    for (auto& t : texts) {
        // Splitting at the first separator keeps any later separator bytes inside the text.
        size_t sep = t.find('\x1f');
        if (!out.empty()) out += ",";
        out += "{\"class\":" + Quote(t.substr(0, sep)) + ",\"text\":" + Quote(t.substr(sep + 1)) + "}";
    }
    return "[" + out + "]";
}

std::string Describe(HWND h, DWORD pid, const std::string& exe) {
    RECT r{};
    GetWindowRect(h, &r);
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    ULONG_PTR cls = GetClassLongPtrW(h, GCL_STYLE);
    HWND owner = GetWindow(h, GW_OWNER);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    // When the call fails, ok is false and alpha, flags and key keep their zero starting values.
    BOOL layered = GetLayeredWindowAttributes(h, &key, &alpha, &flags);
    // Styles pass through unsigned long so a set top bit reads as a large positive number rather
    // than a negative one.
    std::string s = "{\"hwnd\":" + Handle(h) + ",\"pid\":" + Num(pid) + ",\"exe\":" + Quote(exe) +
                    ",\"class\":" + Quote(ClassOf(h)) + ",\"title\":" + Quote(TextOf(h)) + ",\"rect\":[" +
                    Num(r.left) + "," + Num(r.top) + "," + Num(r.right) + "," + Num(r.bottom) + "]" +
                    ",\"style\":" + Num((long long)(unsigned long)style) +
                    ",\"exstyle\":" + Num((long long)(unsigned long)ex) +
                    ",\"classstyle\":" + Num((long long)cls) + ",\"owner\":" + Handle(owner) +
                    ",\"desktop\":" + Handle(GetDesktopWindow()) +
                    ",\"visible\":" + (IsWindowVisible(h) ? "true" : "false") +
                    ",\"topmost\":" + ((ex & WS_EX_TOPMOST) ? "true" : "false") +
                    ",\"layered\":{\"ok\":" + (layered ? "true" : "false") + ",\"alpha\":" + Num(alpha) +
                    ",\"flags\":" + Num(flags) + ",\"key\":" + Num(key) + "}" + ",\"region\":" + RegionOf(h);
    // Only standard dialog boxes, whose class is #32770, get the texts of their children listed.
    if (ClassOf(h) == "#32770") s += ",\"texts\":" + StaticTexts(h);
    return s + "}";
}

// The state one EnumWindows pass shares with CollectWindow: the name asked for, the process-name
// snapshot and the described windows.
struct WindowList {
    std::string exe;
    std::map<DWORD, std::wstring> names;
    std::vector<std::string> items;
};

BOOL CALLBACK CollectWindow(HWND h, LPARAM lp) {
    auto* c = reinterpret_cast<WindowList*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    auto name = c->names.find(pid);
    // A process missing from the snapshot gives an empty exe, which matches only "*" or an empty
    // name.
    std::string exe = name == c->names.end() ? std::string() : BaseName(name->second);
    // "*" matches every top-level window; otherwise the executable's base name must match without
    // regard to case.
    if (c->exe == "*" || SameName(exe, c->exe)) c->items.push_back(Describe(h, pid, exe));
    return TRUE;
}

std::string Windows(const std::string& exeName) {
    // One snapshot serves the whole enumeration.
    WindowList ctx{exeName, ProcessNames(), {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&ctx));
    std::string out;
    for (auto& i : ctx.items)
        out += (out.empty() ? "" : ",") + i;
    return "{\"windows\":[" + out + "]}";
}

// Every window of one process: its top-level windows, its message-only windows (which
// EnumWindows does not list) and all their descendants.
struct TreeWindows {
    // The process whose windows are wanted, and each window found with its kind: "top", "child" or
    // "message".
    DWORD pid;
    std::vector<std::pair<HWND, const char*>> found;
};

BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
    reinterpret_cast<TreeWindows*>(lp)->found.push_back({h, "child"});
    return TRUE;
}

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM lp) {
    auto* t = reinterpret_cast<TreeWindows*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == t->pid) {
        t->found.push_back({h, "top"});
        // The same context is handed to the child enumeration, so descendants land in the same
        // list right after their top-level window.
        EnumChildWindows(h, CollectChild, lp);
    }
    return TRUE;
}

std::vector<std::pair<HWND, const char*>> WindowsOfProcess(DWORD pid) {
    TreeWindows t{pid, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&t));
    // Starting after h each time, FindWindowExW walks the message-only windows one by one until it
    // returns null.
    for (HWND h = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); h;
         h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner != pid) continue;
        t.found.push_back({h, "message"});
        EnumChildWindows(h, CollectChild, reinterpret_cast<LPARAM>(&t));
    }
    return t.found;
}

std::string ProcessWindows(DWORD pid) {
    std::string out;
    for (auto& w : WindowsOfProcess(pid))
        out += (out.empty() ? "" : ",") + std::string("{\"hwnd\":") + Handle(w.first) +
               ",\"class\":" + Quote(ClassOf(w.first)) + ",\"kind\":" + Quote(w.second) + "}";
    return "{\"windows\":[" + out + "]}";
}

// Posts every message from first to last to a window, each with its own junk parameters
// from a fixed seed. A full queue is waited out; the answer counts what could not be posted.
std::string Flood(HWND h, UINT first, UINT last, unsigned seed) {
    // The state is scrambled once from the seed, so the same seed always gives the same parameters
    // in the same order.
    unsigned long long state = seed * 6364136223846793005ull + 1442695040888963407ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Each draw advances the state and returns its upper 32 bits.
        return std::uint32_t(state >> 32);
    };
    long long posted = 0, failed = 0;
    for (UINT msg = first; msg <= last; ++msg) {
        // Two draws per message, wParam first, then lParam; they are drawn before any attempt, so
        // retries reuse them and the sequence does not depend on how often posting failed.
        const WPARAM wp = WPARAM(next());
        const LPARAM lp = LPARAM(next());
        bool ok = false;
        // Up to 200 attempts with 5 ms between them, about one second per message, before it
        // counts as failed.
        for (int attempt = 0; attempt < 200 && !ok; ++attempt) {
            ok = PostMessageW(h, msg, wp, lp) != FALSE;
            if (!ok) {
                // A post that fails because the window no longer exists ends the flood at once
                // with an error naming how many got through.
                if (!IsWindow(h)) return Error("the window is gone after " + Num(posted) + " messages");
                Sleep(5); // the queue is full: let the window's thread catch up
            }
        }
        ok ? ++posted : ++failed;
    }
    return "{\"posted\":" + Num(posted) + ",\"failed\":" + Num(failed) + "}";
}

std::string Processes(const std::string& exeName) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    std::string out;
    if (snap != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W e{};
        e.dwSize = sizeof e;
        for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e)) {
            std::string exe = BaseName(e.szExeFile);
            // "*" lists every process id; otherwise only those whose executable base name matches
            // without regard to case.
            if (exeName == "*" || SameName(exe, exeName))
                out += (out.empty() ? "" : ",") + Num(e.th32ProcessID);
        }
        CloseHandle(snap);
    }
    return "{\"pids\":[" + out + "]}";
}

// ---- registry --------------------------------------------------------------

HKEY Root(std::string& path) {
    struct {
        const char* name;
        HKEY key;
    } roots[] = {{"HKCU\\", HKEY_CURRENT_USER}, {"HKLM\\", HKEY_LOCAL_MACHINE}};
    for (auto& r : roots) {
        // A starts-with test: "HKLM\\Software\\X" becomes "Software\\X" under HKEY_LOCAL_MACHINE.
        if (path.rfind(r.name, 0) == 0) {
            path = path.substr(std::strlen(r.name));
            return r.key;
        }
    }
    // A path without a known prefix is kept whole and read under the current user.
    return HKEY_CURRENT_USER;
}

std::string RegGet(std::string path, const std::string& name) {
    HKEY root = Root(path);
    HKEY key;
    LONG rc = RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_READ, &key);
    // A missing key answers key:false and a missing value key:true, each with the system's code,
    // so tests can tell the two apart.
    if (rc != ERROR_SUCCESS) return "{\"exists\":false,\"key\":false,\"rc\":" + Num(rc) + "}";
    DWORD type = 0, size = 0;
    // The first query only learns the type and the size in bytes.
    rc = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) {
        RegCloseKey(key);
        return "{\"exists\":false,\"key\":true,\"rc\":" + Num(rc) + "}";
    }
    // Raw bytes as the ANSI call sees them and as stored (wide), so tests can check both.
    std::vector<BYTE> data(size + 2);
    RegQueryValueExW(key, Wide(name).c_str(), nullptr, &type, data.data(), &size);
    std::string out = "{\"exists\":true,\"type\":" + Num(type) + ",\"size\":" + Num(size) +
                      ",\"hex\":" + Quote(Hex(data.data(), size));
    // A number is reported only for a DWORD of exactly four bytes; other sizes show in hex alone.
    if (type == REG_DWORD && size == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        out += ",\"dword\":" + Num(v);
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // size/2 wide characters; the trailing nulls stored with the string are dropped before it
        // is quoted.
        std::wstring w(reinterpret_cast<wchar_t*>(data.data()), size / 2);
        while (!w.empty() && w.back() == L'\0')
            w.pop_back();
        out += ",\"text\":" + Quote(Utf8(w));
        DWORD asize = 0, atype = 0;
        // The ANSI call converts the string to the system's code page; its size query and read
        // mirror the wide pair above.
        RegQueryValueExA(key, name.c_str(), nullptr, &atype, nullptr, &asize);
        std::vector<BYTE> a(asize + 1);
        RegQueryValueExA(key, name.c_str(), nullptr, &atype, a.data(), &asize);
        out += ",\"ansi_hex\":" + Quote(Hex(a.data(), asize));
    }
    RegCloseKey(key);
    return out + "}";
}

std::string RegSet(std::string path, const std::string& name, DWORD type, const std::vector<BYTE>& bytes) {
    HKEY root = Root(path);
    HKEY key;
    LONG rc =
        RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return Error("create key " + Num(rc));
    rc = RegSetValueExW(key, Wide(name).c_str(), 0, type, bytes.data(), DWORD(bytes.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? "{\"ok\":true}" : Error("set value " + Num(rc));
}

std::vector<BYTE> FromHex(const std::string& hex) {
    std::vector<BYTE> out;
    // Two hex digits per byte; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(BYTE(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

std::string RegDeleteValue(std::string path, const std::string& name) {
    HKEY root = Root(path);
    HKEY key;
    // A key that cannot be opened still answers ok, and the result of deleting the value is not
    // checked, so a missing value is no error either.
    if (RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return "{\"ok\":true}";
    RegDeleteValueW(key, Wide(name).c_str());
    RegCloseKey(key);
    return "{\"ok\":true}";
}

std::string RegDeleteKey(std::string path) {
    HKEY root = Root(path);
    LONG rc = RegDeleteTreeW(root, Wide(path).c_str());
    // A key that was already missing counts as deleted; the result of the second delete is not
    // checked.
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyW(root, Wide(path).c_str());
        return "{\"ok\":true}";
    }
    return Error("delete key " + Num(rc));
}

// Gives the key a protected DACL: "read" grants only KEY_READ to everyone, "full" grants everything.
std::string RegAccess(std::string path, const std::string& mode) {
    HKEY root = Root(path);
    HKEY key;
    // Creating with WRITE_DAC asks for the right to change the DACL together with full access.
    LONG rc = RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | WRITE_DAC, nullptr,
                              &key, nullptr);
    // When that is refused, the key is opened with only the rights to read and change its
    // security, which is what setting the DACL needs.
    if (rc != ERROR_SUCCESS) rc = RegOpenKeyExW(root, Wide(path).c_str(), 0, READ_CONTROL | WRITE_DAC, &key);
    if (rc != ERROR_SUCCESS) return Error("open key " + Num(rc));
    // Any mode other than "read" grants full access.
    const wchar_t* sddl = mode == "read" ? L"D:P(A;;KR;;;WD)" : L"D:P(A;;KA;;;WD)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
        RegCloseKey(key);
        return Error("sddl");
    }
    rc = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
    // The converted descriptor is allocated by the system and released with LocalFree once
    // applied.
    LocalFree(sd);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? "{\"ok\":true}" : Error("set security " + Num(rc));
}

// ---- the wallpaper ---------------------------------------------------------

std::mutex g_clickLock;
// Click records, written by the wallpaper's window procedure on the main thread and read and
// cleared by the stdin thread, always under g_clickLock.
std::vector<std::string> g_clicks;
// Created once, on the main thread, and left until the process ends.
HWND g_wallpaper = nullptr;
// Atomic because the stdin thread polls it while the main thread swaps in a new picture and
// paints.
std::atomic<HBITMAP> g_picture{nullptr}; // painted instead of the blocks once given
// The thread that runs the message loop; the stdin thread posts wallpaper and quit requests to it.
DWORD g_mainThread = 0;
// A thread message, not a window message: it arrives with no window and is handled in main's loop.
constexpr UINT kMakeWallpaper = WM_APP + 1; // lParam: a picture to show, or 0

// 16-pixel blocks whose three channels change independently: every tree pixel lies over
// a known, non-uniform colour, so blending can be measured per channel.
COLORREF WallColour(int x, int y) {
    // Block (0,0) gives r, g and b of 40; block (1,0) gives 77, 47 and 69. Each channel stays
    // within 40 ... 219.
    int bx = x / 16, by = y / 16;
    int r = 40 + (bx * 37 + by * 11) % 180;
    int g = 40 + (by * 53 + bx * 7) % 180;
    int b = 40 + ((bx + by) * 29) % 180;
    return RGB(r, g, b);
}

LRESULT CALLBACK WallProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (HBITMAP picture = g_picture.load()) {
            BITMAP bm{};
            GetObjectW(picture, sizeof bm, &bm);
            RECT rc;
            GetClientRect(h, &rc);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, picture);
            // The picture is stretched over the whole client area whatever its own size.
            StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            EndPaint(h, &ps);
            return 0;
        }
        // The loops start at the block boundary at or before the dirty rectangle: a left edge of
        // 20 starts at 16, so partly covered blocks are filled whole.
        for (int y = ps.rcPaint.top / 16 * 16; y < ps.rcPaint.bottom; y += 16) {
            for (int x = ps.rcPaint.left / 16 * 16; x < ps.rcPaint.right; x += 16) {
                // One brush per block, deleted right after use.
                HBRUSH b = CreateSolidBrush(WallColour(x, y));
                RECT r{x, y, x + 16, y + 16};
                FillRect(dc, &r, b);
                DeleteObject(b);
            }
        }
        EndPaint(h, &ps);
        return 0;
    }
    // Clicks do not activate the wallpaper, so the trees keep focus.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Every move or reorder is forced to the bottom of the z-order, so the wallpaper never rises
    // above the trees.
    case WM_WINDOWPOSCHANGING: reinterpret_cast<WINDOWPOS*>(lp)->hwndInsertAfter = HWND_BOTTOM; return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_LBUTTONUP: {
        const char* name = msg == WM_LBUTTONDOWN   ? "ldown"
                           : msg == WM_LBUTTONUP   ? "lup"
                           : msg == WM_RBUTTONDOWN ? "rdown"
                                                   : "rup";
        std::lock_guard<std::mutex> lock(g_clickLock);
        // Client coordinates taken as signed 16-bit values, so positions left of or above the
        // window stay negative.
        g_clicks.push_back("{\"event\":\"" + std::string(name) + "\",\"x\":" + Num((short)LOWORD(lp)) +
                           ",\"y\":" + Num((short)HIWORD(lp)) + "}");
        return 0;
    }
    // Swallowed, so a right click on the wallpaper opens nothing.
    case WM_CONTEXTMENU: return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

void MakeWallpaper() {
    // Only the first request creates the window; later ones only change the picture.
    if (g_wallpaper) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WallProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TreeTestWallpaper";
    RegisterClassW(&wc);
    // Covers the primary screen from its top-left corner.
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    g_wallpaper = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, wc.lpszClassName, L"wallpaper",
                                  WS_POPUP, 0, 0, w, h, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(g_wallpaper, SW_SHOWNOACTIVATE);
    // Sent to the bottom right away rather than waiting for the next move.
    SetWindowPos(g_wallpaper, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    UpdateWindow(g_wallpaper);
}

// ---- commands --------------------------------------------------------------

// One monitor's rectangle as a JSON array, appended to a list.
BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT r, LPARAM data) {
    auto& out = *reinterpret_cast<std::string*>(data);
    // The first rectangle opens with "[" and later ones with ",[", so the rectangles come out
    // joined by commas.
    out += std::string(out.empty() ? "[" : ",[") + Num(r->left) + "," + Num(r->top) + "," + Num(r->right) +
           "," + Num(r->bottom) + "]";
    return TRUE;
}

std::string Run(const std::vector<std::string>& a) {
    auto arg = [&](size_t i) -> const std::string& {
        // A missing argument reads as the empty string, which the numeric commands then parse as
        // 0.
        static const std::string empty;
        return i < a.size() ? a[i] : empty;
    };
    const std::string& cmd = arg(0);
    if (cmd == "windows") return Windows(arg(1));
    if (cmd == "pids") return Processes(arg(1));
    if (cmd == "reg-get") return RegGet(arg(1), arg(2));
    if (cmd == "reg-set-dword") {
        // Parsed with base 0, so decimal, 0x hex and negative values all work; the value is cut to
        // 32 bits and its four bytes are stored as they lie in memory.
        DWORD v = DWORD(std::strtoll(arg(3).c_str(), nullptr, 0));
        std::vector<BYTE> b(4);
        std::memcpy(b.data(), &v, 4);
        return RegSet(arg(1), arg(2), REG_DWORD, b);
    }
    if (cmd == "reg-set-sz") {
        std::wstring w = Wide(arg(3));
        // The terminating null is included in the stored bytes.
        std::vector<BYTE> b(reinterpret_cast<const BYTE*>(w.c_str()),
                            reinterpret_cast<const BYTE*>(w.c_str() + w.size() + 1));
        return RegSet(arg(1), arg(2), REG_SZ, b);
    }
    if (cmd == "reg-set-raw")
        return RegSet(arg(1), arg(2), DWORD(std::strtoul(arg(3).c_str(), nullptr, 0)), FromHex(arg(4)));
    if (cmd == "reg-delete-value") return RegDeleteValue(arg(1), arg(2));
    if (cmd == "reg-delete-key") return RegDeleteKey(arg(1));
    if (cmd == "reg-access") return RegAccess(arg(1), arg(2));
    if (cmd == "post" || cmd == "send") {
        HWND h = ToHwnd(arg(1));
        UINT msg = UINT(std::strtoul(arg(2).c_str(), nullptr, 0));
        WPARAM wp = WPARAM(std::strtoull(arg(3).c_str(), nullptr, 0));
        LPARAM lp = LPARAM(std::strtoll(arg(4).c_str(), nullptr, 0));
        if (cmd == "post") return PostMessageW(h, msg, wp, lp) ? "{\"ok\":true}" : Error("post failed");
        DWORD_PTR result = 0;
        // Waits at most ten seconds; a hung or vanished window answers ok:false instead of
        // blocking the probe.
        LRESULT ok = SendMessageTimeoutW(h, msg, wp, lp, SMTO_NORMAL, 10000, &result);
        return "{\"ok\":" + std::string(ok ? "true" : "false") + ",\"result\":" + Num((long long)result) +
               "}";
    }
    if (cmd == "metrics") {
        RECT wa{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
        std::string monitors;
        EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
        HDC screen = GetDC(nullptr);
        // The DPI of the screen device context, horizontal.
        const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        return "{\"workarea\":[" + Num(wa.left) + "," + Num(wa.top) + "," + Num(wa.right) + "," +
               Num(wa.bottom) + "],\"screen\":[" + Num(GetSystemMetrics(SM_CXSCREEN)) + "," +
               Num(GetSystemMetrics(SM_CYSCREEN)) + "],\"virtual\":[" +
               Num(GetSystemMetrics(SM_XVIRTUALSCREEN)) + "," + Num(GetSystemMetrics(SM_YVIRTUALSCREEN)) +
               "," + Num(GetSystemMetrics(SM_CXVIRTUALSCREEN)) + "," +
               Num(GetSystemMetrics(SM_CYVIRTUALSCREEN)) + "],\"monitors\":[" + monitors +
               "],\"dpi\":" + Num(dpi) + "}";
    }
    if (cmd == "temp") {
        wchar_t buf[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buf);
        // The returned count excludes the terminating null, so the path is taken at exactly that
        // length.
        return "{\"path\":" + Quote(Utf8(std::wstring(buf, n))) + "}";
    }
    if (cmd == "image-path") { // the full path of a process's executable: ["image-path", pid]
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               DWORD(std::strtoul(arg(1).c_str(), nullptr, 0)));
        if (!p) return Error("open process " + Num(GetLastError()));
        wchar_t buf[1024];
        // In: the buffer's size in characters; out: the length of the path written.
        DWORD n = 1024;
        BOOL ok = QueryFullProcessImageNameW(p, 0, buf, &n);
        CloseHandle(p);
        return ok ? "{\"path\":" + Quote(Utf8(std::wstring(buf, n))) + "}" : Error("image name");
    }
    if (cmd == "ansi") { // the ANSI code page, and whether it spells a text: ["ansi", text]
        std::wstring w = Wide(arg(1));
        BOOL lost = FALSE;
        // Only the lost flag matters here; with best-fit mapping off it is set when some character
        // has no exact form in the ANSI code page.
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), int(w.size()), nullptr, 0, nullptr,
                            &lost);
        return "{\"acp\":" + Num(GetACP()) + ",\"spells\":" + (lost ? "false" : "true") + "}";
    }
    if (cmd == "wallpaper") {
        // With a BMP file, the wallpaper shows that picture over the whole screen instead.
        HBITMAP picture = nullptr;
        if (!arg(1).empty()) {
            picture = static_cast<HBITMAP>(LoadImageW(nullptr, Wide(arg(1)).c_str(), IMAGE_BITMAP, 0, 0,
                                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION));
            if (!picture) return Error("cannot load " + arg(1));
        }
        // The window must belong to the thread running the message loop, so the request goes to
        // the main thread rather than creating it here.
        PostThreadMessageW(g_mainThread, kMakeWallpaper, 0, reinterpret_cast<LPARAM>(picture));
        // Waits up to 500 times 10 ms, about five seconds, until the wallpaper exists and, when a
        // picture was given, that picture is the one shown.
        for (int i = 0; i < 500 && (!g_wallpaper || (picture && g_picture.load() != picture)); ++i)
            Sleep(10);
        return g_wallpaper ? "{\"hwnd\":" + Handle(g_wallpaper) + "}" : Error("no wallpaper");
    }
    if (cmd == "clicks") {
        std::lock_guard<std::mutex> lock(g_clickLock);
        std::string out;
        for (auto& c : g_clicks)
            out += (out.empty() ? "" : ",") + c;
        // Clicks are handed out once: each answer holds only those since the previous one.
        g_clicks.clear();
        return "{\"clicks\":[" + out + "]}";
    }
    if (cmd == "message-id") {
        UINT id = RegisterWindowMessageW(Wide(arg(1)).c_str());
        // A zero id means registration failed.
        return id ? "{\"id\":" + Num(id) + "}" : Error("register message failed");
    }
    if (cmd == "child") { // the first child window of a class: ["child", hwnd, class]
        // Only direct children of that window are searched, and the first of the class wins.
        HWND c = FindWindowExW(ToHwnd(arg(1)), nullptr, Wide(arg(2)).c_str(), nullptr);
        return c ? "{\"hwnd\":" + Handle(c) + "}" : Error("no child of class " + arg(2));
    }
    if (cmd == "process-windows") // every window of a process, message-only ones too: [.., pid]
        return ProcessWindows(DWORD(std::strtoul(arg(1).c_str(), nullptr, 0)));
    if (cmd == "flood") // ["flood", hwnd, first, last, seed]: every message of the range, posted
        return Flood(ToHwnd(arg(1)), UINT(std::strtoul(arg(2).c_str(), nullptr, 0)),
                     UINT(std::strtoul(arg(3).c_str(), nullptr, 0)),
                     unsigned(std::strtoul(arg(4).c_str(), nullptr, 0)));
    if (cmd == "ping") return "{\"ok\":true}";
    return Error("unknown command " + cmd);
}

void ServeStdin() {
    std::string line;
    while (std::getline(std::cin, line)) {
        // Lines ending in CRLF are accepted as well.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Empty lines get no answer at all.
        if (line.empty()) continue;
        std::vector<std::string> args;
        // A line that is not a string array, or an empty array, answers "bad request" without
        // running anything.
        std::string reply = ParseArgs(line, args) && !args.empty() ? Run(args) : Error("bad request");
        // The exit command stops the loop before its answer is written, so it gets no reply.
        if (!args.empty() && args[0] == "exit") break;
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // Reached on exit or at the end of stdin; the quit ends main's message loop.
    PostThreadMessageW(g_mainThread, WM_QUIT, 0, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Recorded before the reader thread starts, since it posts to this id.
    g_mainThread = GetCurrentThreadId();
    // One command from the command line: ["probe", "windows", "X.exe"] prints one answer.
    if (argc > 1) {
        // In this mode no message loop runs, and the answer is printed before the process ends.
        std::vector<std::string> args(argv + 1, argv + argc);
        std::string reply = Run(args);
        std::printf("%s\n", reply.c_str());
        return 0;
    }
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists before the reader posts to it
    std::thread reader(ServeStdin);
    // GetMessageW returns 0 on the quit from the reader and -1 on failure; either ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Thread messages have no window to dispatch to, so the wallpaper request is caught here.
        if (msg.hwnd == nullptr && msg.message == kMakeWallpaper) {
            MakeWallpaper();
            if (msg.lParam) {
                // The new picture replaces the old one, and the old bitmap is freed.
                if (HBITMAP old = g_picture.exchange(reinterpret_cast<HBITMAP>(msg.lParam)))
                    DeleteObject(old);
                // Repainted at once so the picture is on screen before the next command.
                InvalidateRect(g_wallpaper, nullptr, FALSE);
                UpdateWindow(g_wallpaper);
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Waits for the reader thread, which has posted the quit just before it ends.
    reader.join();
    return 0;
}
