// The program's open and save dialogs: GTK's file chooser in a process of
// its own, so that the program itself links no toolkit and a stuck dialog
// cannot hold its event loop. Every text the person reads comes from the
// command line, in the program's language: the file chooser of the desktop
// tools names its buttons in the system's translation, which may lack them.
//
//   tobrek-file-dialog --open|--save --title=TEXT --accept=TEXT --cancel=TEXT
//                      [--rtl] [--filename=NAME] [--filter=NAME --extension=EXT...]...
//
// --filename is the name a save starts with; a path places the chooser in
// its folder. Each --extension belongs to the --filter before it. A save
// asks before replacing a file. The chosen path is written on the output
// with one newline; ends with 0 when a file was chosen, 1 when the person
// cancelled, 2 on a wrong command line, 3 when no display can be opened and
// 4 when the path could not be written.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

enum { chosen = 0, cancelled = 1, wrong_arguments = 2, no_display = 3, unwritten = 4 };

namespace {

const char *value_of(const char *arg, const char *option) {
  std::size_t n = std::strlen(option);
  return std::strncmp(arg, option, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

// "xlsx" -> "*.[xX][lL][sS][xX]": the chooser compares patterns case by case,
// and a supplier's file may well be named "TARIF.XLSX".
char *any_case_pattern(const char *extension) {
  GString *p = g_string_new("*.");
  for (const char *c = extension; *c; ++c) {
    if (g_ascii_isalpha(*c))
      g_string_append_printf(p, "[%c%c]", g_ascii_tolower(*c), g_ascii_toupper(*c));
    else
      g_string_append_c(p, *c);
  }
  return g_string_free(p, FALSE);
}

GtkFileFilter *filter_at(GPtrArray *filters, guint i) {
  return static_cast<GtkFileFilter *>(g_ptr_array_index(filters, i));
}

} // namespace

int main(int argc, char **argv) {
  int save = -1;
  bool rtl = false;
  const char *title = nullptr, *accept = nullptr, *cancel = nullptr, *filename = nullptr, *v;
  GPtrArray *filters = g_ptr_array_new_with_free_func(g_object_unref);
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (strcmp(arg, "--open") == 0)
      save = 0;
    else if (strcmp(arg, "--save") == 0)
      save = 1;
    else if (strcmp(arg, "--rtl") == 0)
      rtl = true;
    else if ((v = value_of(arg, "--title")))
      title = v;
    else if ((v = value_of(arg, "--accept")))
      accept = v;
    else if ((v = value_of(arg, "--cancel")))
      cancel = v;
    else if ((v = value_of(arg, "--filename")))
      filename = v;
    else if ((v = value_of(arg, "--filter"))) {
      GtkFileFilter *f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, v);
      g_ptr_array_add(filters, g_object_ref_sink(f));
    } else if ((v = value_of(arg, "--extension")) && filters->len > 0 && *v) {
      char *pattern = any_case_pattern(v);
      gtk_file_filter_add_pattern(filter_at(filters, filters->len - 1), pattern);
      g_free(pattern);
    } else {
      std::fprintf(stderr, "tobrek-file-dialog: unknown argument %s\n", arg);
      return wrong_arguments;
    }
  }
  if (save < 0 || !title || !accept || !cancel) {
    std::fprintf(stderr, "tobrek-file-dialog: --open or --save, --title, --accept and --cancel are "
                         "needed\n");
    return wrong_arguments;
  }

  // Before any widget exists, so that every one of them is laid out from the
  // right, the chooser's own sidebar and path bar included.
  if (rtl)
    gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "tobrek-file-dialog: cannot open the display\n");
    return no_display;
  }

  GtkWidget *dialog = gtk_file_chooser_dialog_new(
      title, nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, cancel,
      GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (guint i = 0; i < filters->len; ++i)
    gtk_file_chooser_add_filter(chooser, filter_at(filters, i));
  if (filename && *filename) {
    char *folder = g_path_get_dirname(filename);
    if (g_path_is_absolute(filename))
      gtk_file_chooser_set_current_folder(chooser, folder);
    g_free(folder);
    if (save) {
      char *name = g_path_get_basename(filename);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(name);
    }
  }

  int status = cancelled;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char *path = gtk_file_chooser_get_filename(chooser);
    if (path) {
      std::printf("%s\n", path);
      status = std::fflush(stdout) == 0 ? chosen : unwritten;
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  g_ptr_array_unref(filters);
  return status;
}
