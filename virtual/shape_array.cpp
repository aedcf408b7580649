// shape_array: shapes of different classes in one list of base pointers, each drawn by its own Draw.
#include <iostream>

// Zukei is the polymorphic base: Draw is its one virtual operation. Its own
// Draw draws nothing; only circles, triangles and squares are ever drawn.
class Zukei {
public:
    virtual void Draw() const {}
};

// Maru, a circle, draws itself as ○.
class Maru : public Zukei {
public:
    void Draw() const override { std::cout << "○"; }
};

// Sankaku, a triangle, draws itself as △.
class Sankaku : public Zukei {
public:
    void Draw() const override { std::cout << "△"; }
};

// Shikaku, a square, draws itself as □.
class Shikaku : public Zukei {
public:
    void Draw() const override { std::cout << "□"; }
};

// DrawAll draws the shapes of a list up to the null pointer that ends it;
// no element after the end marker is read.
void DrawAll(Zukei* zukei[])
{
    for (int i = 0; zukei[i] != nullptr; i++) {
        zukei[i]->Draw();  // virtual: each shape draws its own symbol
    }
}

int main()
{
    Maru maru;
    Sankaku sankaku1;
    Sankaku sankaku2;
    Shikaku shikaku1;
    Shikaku shikaku2;
    Shikaku shikaku3;

    // Room for 100 shapes. Only the elements up to the null end marker are ever
    // read, so the rest is left uninitialised.
    Zukei* zukei[100];
    zukei[0] = &maru;
    zukei[1] = &sankaku1;
    zukei[2] = &sankaku2;
    zukei[3] = &shikaku1;
    zukei[4] = &shikaku2;
    zukei[5] = &shikaku3;
    zukei[6] = nullptr;

    DrawAll(zukei);
    std::cout << "\n";

    // Remove the element at index 2: the later ones move down and the list ends one earlier.
    // The removed triangle itself lives on until main returns.
    for (int i = 2; i < 5; i++) {
        zukei[i] = zukei[i + 1];
    }
    zukei[5] = nullptr;

    DrawAll(zukei);
    std::cout << "\n";
    return 0;
}
