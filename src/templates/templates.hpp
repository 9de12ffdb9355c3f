// The page templates: every "*.html" file of the views folder, parsed once at start-up with the
// template function set, and rendered by file name.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "templates/template_engine.hpp"

namespace vostek::templates {

using TemplateSet = std::map<std::string, std::shared_ptr<const templates::Template>>;

// The thirteen functions the pages may call.
FuncMap TemplateFuncs();

// Parses each file into the set under its base name. False with the parse (or read) error of
// the first file that fails.
bool ParseTemplateFiles(const std::vector<std::string>& files, TemplateSet& set, std::string& error);

// Every "*.html" file directly in the folder (no subfolders), in name order. A missing or empty
// folder gives an empty set.
bool LoadTemplates(const std::string& folder, TemplateSet& set, std::string& error);

// The set the web service renders from; installed once at start-up, read-only afterwards.
void InstallTemplates(TemplateSet set);
// Renders a template of the installed set with an empty data set. False with the reason when the
// template is missing or fails.
bool RenderTemplate(const std::string& name, std::string& html, std::string& error);

}  // namespace vostek::templates
