#pragma once
// The popup menu as the form description gives it: items with their captions, marks and the
// names of their click handlers, built the same way over either front end's menu items.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/form/form.h"
#include "shell/opacity.h"

namespace shell {

// The Transparent items, level by level: the item's name in the form description and the
// name of the click handler the description binds it with.
struct LevelItem {
    std::string_view item;
    std::string_view handler;
};
inline constexpr std::array<LevelItem, kLevels> kLevelItems = {{
    {"pmi0", "pmi0Click"},
    {"pmi10", "pmi10Click"},
    {"pmi20", "pmi20Click"},
    {"pmi30", "pmi30Click"},
    {"pmi40", "pmi40Click"},
    {"pmi50", "pmi50Click"},
    {"pmi60", "pmi60Click"},
    {"pmi70", "pmi70Click"},
    {"pmi80", "pmi80Click"},
    {"pmi90", "pmi90Click"},
}};

// The form's menu handlers by the names the description binds them with; the Transparent
// items' handlers apply their level through Form::LevelClick(sender, level).
template <class Form, class Item>
const std::map<std::string, std::function<void(Form&, Item*)>, std::less<>>& MenuHandlers() {
    using Handler = std::function<void(Form&, Item*)>;
    static const std::map<std::string, Handler, std::less<>> handlers = [] {
        std::map<std::string, Handler, std::less<>> h = {
            {"pmiAboutClick", &Form::pmiAboutClick},
            {"pmiDialcraftClick", &Form::pmiDialcraftClick},
            {"pmiClockInfoClick", &Form::pmiClockInfoClick},
            {"pmiOnTopClick", &Form::pmiOnTopClick},
            {"pmiAddClick", &Form::pmiAddClick},
            {"pmiExitClick", &Form::pmiExitClick},
        };
        for (int n = 0; n < kLevels; ++n)
            h.emplace(kLevelItems[size_t(n)].handler,
                      [n](Form& form, Item* sender) { form.LevelClick(sender, n); });
        return h;
    }();
    return handlers;
}

// Adds the description's TMenuItem components below `parent`, depth first, each bound to the
// form's handler of its OnClick name (plat::Error for a name the form lacks). `caption`
// turns a caption of the description into the item's own text.
template <class Form, class Item, class Caption>
void AddMenuItems(Form& form, Item& parent, const plat::form::Component& source, const Caption& caption) {
    for (const auto& child : source.children) {
        if (child.className != "TMenuItem") continue;
        auto item = std::make_unique<Item>();
        item->Name = child.name;
        item->SetCaption(caption(child.Text("Caption", "")));
        item->SetDefault(child.Bool("Default", false));
        item->SetEnabled(child.Bool("Enabled", true));
        item->SetAutoCheck(child.Bool("AutoCheck", false));
        item->SetRadioItem(child.Bool("RadioItem", false));
        item->SetGroupIndex(int(child.Int("GroupIndex", 0)));
        const std::string handler = child.Text("OnClick", "");
        if (!handler.empty()) {
            const auto& handlers = MenuHandlers<Form, Item>();
            auto it = handlers.find(handler);
            if (it == handlers.end()) throw plat::Error("Method " + handler + " not found");
            item->OnClick = [&form, &method = it->second](Item& sender) { method(form, &sender); };
        }
        const bool checked = child.Bool("Checked", false);
        Item& added = parent.Add(std::move(item));
        // Marked once in place, so that the radio rule sees its siblings.
        if (checked) added.SetChecked(true);
        AddMenuItems(form, added, child, caption);
    }
}

// The items the form reaches by name, found once the menu is built. The ten Transparent
// items, "OnTop" and "StartUp" must be there (plat::Error otherwise); the others may not be.
template <class Form, class Menu>
void FindMenuItems(Form& form, Menu& menu) {
    form.pmiAbout = menu.Find("pmiAbout");
    form.pmiDialcraft = menu.Find("pmiDialcraft");
    form.pmiClockInfo = menu.Find("pmiClockInfo");
    form.pmiOnTop = menu.Find("pmiOnTop");
    form.pmiStartUp = menu.Find("pmiStartUp");
    form.pmiAdd = menu.Find("pmiAdd");
    form.pmiExit = menu.Find("pmiExit");
    for (size_t n = 0; n < form.pmiLevel.size(); ++n) {
        const std::string name(kLevelItems[n].item);
        form.pmiLevel[n] = menu.Find(name);
        if (!form.pmiLevel[n]) throw plat::Error("Menu item " + name + " not found");
    }
    if (!form.pmiOnTop || !form.pmiStartUp) throw plat::Error("Menu items pmiOnTop and pmiStartUp not found");
}

} // namespace shell
