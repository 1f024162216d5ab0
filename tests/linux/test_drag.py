"""Dragging: a left drag on the tree moves it through the window manager and the place is
written when it comes to rest; a right drag does not move it and still opens the menu."""
import harness
from harness import wait_until

SPOTS = {"Fernlight": (40, 60), "Glimmerlode": (300, 60), "Quorrisk": (540, 60), "Vudododoz": (940, 60)}


class _Drag:
    def test_a_left_drag_moves_each_tree_and_the_place_is_saved_when_it_rests(self):
        trees = self.start_all({n: {"Left": x, "Top": y} for n, (x, y) in SPOTS.items()})
        for name, tree in trees.items():
            with self.subTest(tree=name):
                left, top, _, _ = tree.rect()
                x, y = self.point_on(tree)
                self.desk.drag(x, y, x + 30, y + 420, steps=10)
                want = (left + 30, top + 420)
                wait_until(lambda: tree.rect()[:2] == want, 10, what=f"{name} at {want}")
                # Written without a close.
                self.wait_settings(name, "the place after the drag", Left=want[0], Top=want[1])
                self.assertTrue(tree.running())

    def test_a_right_drag_does_not_move_the_tree_and_opens_the_menu(self):
        tree, _ = self.start("Quorrisk", Left=400, Top=300)
        x, y = self.point_on(tree)
        # Up and to the left: the release falls outside a menu shown at the press.
        self.desk.drag(x, y, x - 30, y - 20, button=3, steps=5)
        wait_until(self.menu.menus, 10, what="the popup menu")
        self.assertEqual(tree.rect()[:2], (400, 300))
        self.menu.close()
        self.assertEqual(self.desk.settings("Quorrisk")["Left"], "400")


class DragComposited(_Drag, harness.TreeTestCase):
    compositor = True


class DragPlain(_Drag, harness.TreeTestCase):
    compositor = False
