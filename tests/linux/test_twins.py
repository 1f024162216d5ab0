"""Behaviours the Windows programs are tested for, on the native trees: the countdown as the
animated trees' tooltip, the exact word "add", the second press of a double click, a level
chosen after a drag, and a failed write of the autostart entry at close."""
import os
import harness
from harness import EXIT, PROFILES, TRANSPARENT, read_only, wait_until


class Twins(harness.TreeTestCase):
    def test_resting_the_mouse_on_an_animated_tree_shows_the_countdown_tooltip_and_on_fernlight_none(self):
        for name in PROFILES:
            with self.subTest(tree=name):
                tree, _ = self.start(name, Left=400, Top=300)
                x, y = self.point_on(tree)
                self.desk.move(x, y)
                self.desk.move(x + 1, y + 1)  # GTK waits for the pointer to rest after it moved
                tooltip = lambda: self.desk.popups("_NET_WM_WINDOW_TYPE_TOOLTIP")  # noqa: E731
                if PROFILES[name].animated:
                    tip = wait_until(tooltip, 10, what=f"{name}'s tooltip")[0]
                    # Beside the pointer, and no wider than a line of the countdown.
                    self.assertLess(abs(tip["x"] - x) + abs(tip["y"] - y), 200, tip)
                else:
                    # As long as the animated trees wait for theirs.
                    with self.assertRaises(harness.Timeout):
                        wait_until(tooltip, 3, what="a tooltip on the still tree")
                self.desk.park_mouse()
                self.desk.kill_trees()

    def test_only_the_exact_word_add_as_the_first_argument_makes_an_extra_tree(self):
        # A normal start goes back to its stored place; an extra tree would be put at random.
        for args in (["ADD"], ["addx"], ["ad"], ["x", "add"], [" add"]):
            with self.subTest(args=args):
                tree, c = self.start("Glimmerlode", *args, Left=123, Top=234)
                self.assertEqual((c["x"], c["y"]), (123, 234))
                self.desk.kill_trees()

    def test_the_second_press_of_a_double_click_drags_too(self):
        tree, _ = self.start("Vudododoz", Left=300, Top=200)
        x, y = self.point_on(tree)
        self.desk.click(x, y)
        # The second press within the double-click time, then the drag.
        self.desk.drag(x, y, x + 200, y + 100, steps=8)
        wait_until(lambda: tree.rect()[:2] == (500, 300), 10, what="the tree at 500, 300")

    def test_a_level_chosen_after_a_drag_keeps_the_tree_where_it_was_dragged(self):
        tree, _ = self.start("Fernlight", Left=300, Top=200, Level=0)
        x, y = self.point_on(tree)
        self.desk.drag(x, y, x + 250, y + 150, steps=8)
        wait_until(lambda: tree.rect()[:2] == (550, 350), 10, what="the tree at 550, 350")
        x, y = self.point_on(tree)
        self.menu.choose(x, y, TRANSPARENT, sub=5)
        self.wait_settings("Fernlight", "level 5 at the dragged place", Level=5, Left=550, Top=350)
        self.assertEqual(tree.rect()[:2], (550, 350))

    def test_a_failed_autostart_write_at_exit_keeps_the_settings_written_before_it(self):
        name = "Quorrisk"
        path = self.desk.autostart_path(name)
        self.desk.reset(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # An entry from an older place of the program: StartUp comes up marked, and the close
        # writes the entry again with this program's path.
        with open(path, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Quorrisk\nExec=/old/place/quorrisk\n")
        self.desk.write_settings(name, Left=300, Top=200, OnTop="false")
        tree = self.desk.start_tree(name)
        tree.window()
        x, y = self.point_on(tree)
        with read_only(os.path.dirname(path)):
            self.menu.choose(x, y, EXIT)
            dialog = wait_until(tree.dialogs, 10, what="the error dialog")[0]
            # The settings file came first and was written; the tree keeps running.
            saved = self.desk.settings(name)
            self.assertEqual((saved["OnTop"], saved["Left"], saved["Top"]), ("false", "300", "200"))
            self.assertTrue(tree.running())
            self.assertEqual(self.desk.autostart(name)["Exec"], "/old/place/quorrisk")
            self.desk.probe("close", dialog["id"])
            wait_until(lambda: not tree.dialogs(), 10, what="the dialog to close")
        # Writable again: Exit ends it, and the entry names this program.
        self.menu.choose(x, y, EXIT)
        self.assertEqual(tree.wait_exit(), 0)
        self.assertEqual(harness.split_exec(self.desk.autostart(name)["Exec"]), [harness.program_path(name)])
